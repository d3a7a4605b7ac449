#pragma once
#include <functional>

#include "kelvo/dorvik/kftp_connector.hpp"
#include "kelvo/dorvik/tcp_stream_pair.hpp"

namespace kelvo {
namespace dorvik {

// Makes a kftp_client on a new stream pair to the endpoint, waits for its
// streams to open and identifies the device through it.
class kftp_client_connector : public kftp_connector {
public:
    using stream_maker = std::function<std::unique_ptr<tcp_stream_pair>(tcp_endpoint const&)>;

    explicit kftp_client_connector(stream_maker make_streams);

    link connect(tcp_endpoint const& endpoint, kftp_client_observer::kftp_client_disconnection_observer& observer,
                 core::engine_port& engine) override;

private:
    stream_maker make_streams_;
};

}  // namespace dorvik
}  // namespace kelvo
