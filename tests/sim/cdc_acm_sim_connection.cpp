/*
 * The device-side base is built first, so its framing already serves the master and its slave tty
 * is open and configured before the connection base receives tty_fd and found.
 */
#include "sim/cdc_acm_sim_connection.hpp"

#include "sim/sim_tty.hpp"

namespace sim {

cdc_acm_device_side::cdc_acm_device_side(device_port& device)
    : framing(std::make_unique<cdc_acm_framing>(device, pty.take_master())),
      tty_fd(open_sim_tty(pty.slave_path(), found))
{
}

cdc_acm_sim_connection::cdc_acm_sim_connection(device_port& device, std::string const& serial,
                                               kelvo::core::engine_port& engine)
    : cdc_acm_device_side(device), cdc_acm_connection(tty_fd, found, serial, engine)
{
}

}  // namespace sim
