/*
 * Builds a kftp client that talks over loopback TCP to a tcp_device_server serving the given
 * device. The server lives in the tcp_device_side base, which is built before the kftp_client
 * base, so its address and port exist when the client's streams open, and it is destroyed after
 * the client. The constructor then starts the client and requires the device to identify itself.
 */
#include "sim/tcp_sim_connection.hpp"

#include <chrono>
#include <stdexcept>

#include "kelvo/dorvik/kftp_identification.hpp"
#include "kelvo/dorvik/tcp_stream_pair.hpp"

namespace sim {
namespace {

tcp_device_options long_lived()
{
    tcp_device_options options;
    // A link may serve a whole test run; the server still ends by itself.
    options.lifetime = std::chrono::minutes(30);
    return options;
}

}  // namespace

tcp_device_side::tcp_device_side(device_port& device)
    : server(std::make_unique<tcp_device_server>(device, long_lived()))
{
}

tcp_sim_connection::tcp_sim_connection(
    device_port& device, kelvo::dorvik::kftp_client_observer::kftp_client_disconnection_observer& observer,
    kelvo::core::engine_port& engine)
    : tcp_device_side(device),
      kftp_client(observer,
                  kelvo::dorvik::platform_tcp_stream_pair(
                      kelvo::dorvik::tcp_endpoint{server->address(), server->port(), 0}),
                  engine, kelvo::dorvik::kftp_client::timing{})
{
    // identify_device runs only on a started client, and a false result throws.
    start_client();
    if (!kelvo::dorvik::identify_device(*this))
        throw std::runtime_error("the simulated device did not identify itself");
}

void tcp_sim_connection::drop_device_connection()
{
    // This only requests the drop; the serving thread carries it out before its next wait.
    server->drop_connection();
}

}  // namespace sim
