#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "kelvo/usb/hid_report.hpp"
#include "sim/device_port.hpp"

namespace sim {

// The device side of kftp over USB HID reports, on one end of a
// SOCK_SEQPACKET socket pair (one datagram per 64-byte report), served on a
// thread of its own. It reassembles host messages (acknowledging every full
// frame), hands them to the device port, frames the replies (waiting for
// the host's acknowledgement of every full frame) and sends device
// notifications whole, between frames of a running exchange if need be.
//
// Wire faults: `refuse` answers the full frame at which `bytes` message
// bytes have arrived with an error acknowledgement (or, when the message
// ends first, replies with the status); `disconnect_in_request` and
// `disconnect_in_reply` close the socket after `bytes` bytes; `silence`
// answers nothing; `malformed_frame` replies with a first frame too short
// for its status.
class hid_framing {
public:
    // Takes ownership of `fd`.
    hid_framing(device_port& device, int fd);
    ~hid_framing();

    hid_framing(hid_framing const&) = delete;
    hid_framing& operator=(hid_framing const&) = delete;

    // Drops the link as an unplugged device would: the socket is closed.
    void disconnect();

    // How many host frames were acknowledged, and how many host messages
    // the host cancelled.
    std::size_t acknowledged() const { return acknowledged_; }
    std::size_t cancelled() const { return cancelled_; }

private:
    struct incoming;

    void run();
    bool receive(kelvo::usb::hid_report& report);
    bool send(kelvo::usb::hid_report const& report);
    void serve(kelvo::usb::hid_report const& first);
    void reply_to(exchange const& current, reply const& answer);
    bool send_data(std::uint8_t status_or_id, bool notification, std::string const& data,
                   std::size_t disconnect_after);
    void raise(notification const& raised);
    void close_socket();

    device_port& device_;
    int fd_;
    int wake_[2] = {-1, -1};
    // Held per frame, and across all frames of a notification.
    std::recursive_mutex send_mutex_;
    std::mutex fd_mutex_;
    std::atomic<std::size_t> acknowledged_{0};
    std::atomic<std::size_t> cancelled_{0};
    std::thread thread_;
};

}  // namespace sim
