#include "sim/cdc_acm_sim_link.hpp"

#include <stdexcept>

#include "kelvo/usb/serial_port_linux.hpp"

namespace sim {

cdc_acm_sim_link::cdc_acm_sim_link(kelvo::core::engine_port& engine, std::chrono::milliseconds wait,
                                   std::size_t reply_payload, std::string const& serial)
    : engine(engine), wait_(wait), serial_(serial)
{
    framing = std::make_unique<cdc_acm_framing>(device, pty.take_master(), reply_payload);
    open_link();
}

cdc_acm_sim_link::~cdc_acm_sim_link()
{
    close_link();
    framing.reset();
}

void cdc_acm_sim_link::open_link()
{
    kelvo::usb::serial_port_linux port;
    int fd = -1;
    if (port.open_exclusive(pty.slave_path(), fd) != 0 || port.claim(fd) != 0 || port.get_settings(fd, found) != 0)
        throw std::runtime_error("pseudo-terminal cannot be opened as a link");
    termios settings = found;
    kelvo::usb::make_link_settings(settings);
    port.apply_settings(fd, settings);
    link = std::make_unique<kelvo::usb::cdc_acm_connection>(fd, found, serial_, engine, wait_);
}

void cdc_acm_sim_link::close_link()
{
    link.reset();
}

}  // namespace sim
