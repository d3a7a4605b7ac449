/*
 * Builds the framing on the pseudo-terminal master, then opens the slave as a connection.
 * close_link() and open_link() drop and reopen the connection while the framing keeps running.
 */
#include "sim/cdc_acm_sim_link.hpp"

#include "sim/sim_tty.hpp"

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
    // The connection goes first, while the framing still serves the master.
    close_link();
    framing.reset();
}

void cdc_acm_sim_link::open_link()
{
    int const fd = open_sim_tty(pty.slave_path(), found);
    link = std::make_unique<kelvo::usb::cdc_acm_connection>(fd, found, serial_, engine, wait_);
}

void cdc_acm_sim_link::close_link()
{
    link.reset();
}

}  // namespace sim
