/*
 * Builds a link with default timing on a fresh stream pair, blocks until both streams open, then
 * identifies the device.
 */
#include "kelvo/dorvik/kftp_client_connector.hpp"

#include "kelvo/dorvik/kftp_client.hpp"
#include "kelvo/dorvik/kftp_identification.hpp"

namespace kelvo {
namespace dorvik {

kftp_client_connector::kftp_client_connector(stream_maker make_streams) : make_streams_(std::move(make_streams)) {}

kftp_connector::link kftp_client_connector::connect(
    tcp_endpoint const& endpoint, kftp_client_observer::kftp_client_disconnection_observer& observer,
    core::engine_port& engine)
{
    auto client = std::make_unique<kftp_client>(observer, make_streams_(endpoint), engine, kftp_client::timing{});
    client->start_client();
    // An unidentified device yields an empty link; leaving here destroys the client, closing its
    // streams and joining its thread.
    if (!identify_device(*client))
        return {};
    unsigned long long const id = client->device_id();
    return {std::move(client), id};
}

}  // namespace dorvik
}  // namespace kelvo
