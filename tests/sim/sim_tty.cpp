/*
 * Opens a pseudo-terminal slave through the serial-port code, keeping its original settings for
 * the caller and applying link settings to a copy; if the claim or the settings read fails, the
 * descriptor is closed before throwing.
 */
#include "sim/sim_tty.hpp"

#include <stdexcept>

#include "kelvo/usb/serial_port_linux.hpp"

namespace sim {

int open_sim_tty(std::string const& path, termios& found)
{
    kelvo::usb::serial_port_linux port;
    int fd = -1;
    if (port.open_exclusive(path, fd) != 0)
        throw std::runtime_error("pseudo-terminal cannot be opened as a link");
    if (port.claim(fd) != 0 || port.get_settings(fd, found) != 0) {
        port.close(fd);
        throw std::runtime_error("pseudo-terminal cannot be claimed as a link");
    }
    termios settings = found;
    kelvo::usb::make_link_settings(settings);
    port.apply_settings(fd, settings);
    return fd;
}

}  // namespace sim
