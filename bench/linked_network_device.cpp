/*
 * Builds the network fixture. A simulated device gets a fixed id and the bulk file, is served on
 * loopback TCP, and a kftp client then connects to it and must identify it before the constructor
 * returns.
 */
#include "linked_network_device.hpp"

#include <stdexcept>

#include "device.pb.h"
#include "kelvo/dorvik/kftp_identification.hpp"
#include "kelvo/dorvik/tcp_stream_pair_linux.hpp"

std::string const& bulk_content()
{
    // Built once, on the first call, and shared by every later caller.
    static std::string const bytes = [] {
        std::string made(16 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i < made.size(); ++i)
            made[i] = static_cast<char>(i * 31 + (i >> 13));
        return made;
    }();
    return bytes;
}

linked_network_device::linked_network_device(std::string const& path)
{
    data::PbDeviceInfo info;
    info.set_deviceid("0012ABCD");
    device.set_device_info(info);
    device.put_file(path, bulk_content());
    sim::tcp_device_options options;
    options.lifetime = std::chrono::minutes(30);
    server = std::make_unique<sim::tcp_device_server>(device, options);
    kelvo::dorvik::tcp_endpoint const endpoint{server->address(), server->port(), 0};
    client = std::make_unique<kelvo::dorvik::kftp_client>(
        *this, std::make_unique<kelvo::dorvik::tcp_stream_pair_linux>(endpoint), engine,
        kelvo::dorvik::kftp_client::timing{});
    client->start_client();
    // A failed identification throws, so no fixture exists without a working link.
    if (!kelvo::dorvik::identify_device(*client))
        throw std::runtime_error("simulated device not identified");
}

linked_network_device::~linked_network_device()
{
    // The client goes first, while the server it talks to still runs.
    client.reset();
    server.reset();
}
