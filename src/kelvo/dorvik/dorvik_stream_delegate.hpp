#pragma once
#include <memory>

#include "kelvo/dorvik/kftp_tcpip_frames.hpp"
#include "kelvo/dorvik/tcp_stream_pair.hpp"

namespace kelvo {
namespace dorvik {
class kftp_client;

// Handles the stream events of one network link on its connection thread:
// the open handshakes, failures (reported to the link's observer) and, while
// the link listens, the device's notifications, read through the link's
// input reader.
class dorvik_stream_delegate {
public:
    explicit dorvik_stream_delegate(kftp_client& client);
    ~dorvik_stream_delegate();

    void handle_event(tcp_stream_pair::side which, tcp_stream_pair::event what);

private:
    void handle_output(tcp_stream_pair::event what);
    void handle_input(tcp_stream_pair::event what);
    void input_failed(char const* message);
    void bytes_available();
    void notification_in(std::size_t length);

    kftp_client& client_;
    std::unique_ptr<kftp_tcpip::message_frame> frame_;
};

}  // namespace dorvik
}  // namespace kelvo
