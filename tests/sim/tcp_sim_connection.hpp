#pragma once
#include <memory>

#include "kelvo/core/engine_port.hpp"
#include "kelvo/dorvik/kftp_client.hpp"
#include "sim/device_port.hpp"
#include "sim/tcp_device_server.hpp"

namespace sim {

// The device's side of a network link to a simulated training computer:
// the device on loopback TCP, greeting with its device id.
struct tcp_device_side {
    explicit tcp_device_side(device_port& device);

    std::unique_ptr<tcp_device_server> server;
};

// A network link to a simulated training computer, opened and identified by
// its greeting, that brings the device's side with it: whoever deletes the
// link (the engine, once it is withdrawn) deletes the client first and the
// server after it.
class tcp_sim_connection : private tcp_device_side, public kelvo::dorvik::kftp_client {
public:
    // Throws kelvo::link_lost when the streams do not open, and
    // std::runtime_error when the device does not identify itself.
    tcp_sim_connection(device_port& device,
                       kelvo::dorvik::kftp_client_observer::kftp_client_disconnection_observer& observer,
                       kelvo::core::engine_port& engine);

    // The device drops the connection, as one that went away would.
    void drop_device_connection();
};

}  // namespace sim
