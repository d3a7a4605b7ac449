#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelvo/usb/message_frame.hpp"
#include "sim/device_port.hpp"

namespace sim {

// The device side of kftp over CDC-ACM frames on the master of a
// pseudo-terminal, served on a thread of its own. It reassembles host
// messages (acknowledging every `more_data` frame), hands them to the
// device port and frames the replies in frames of up to `reply_payload`
// bytes, waiting for the host's acknowledgement (or cancel frame) after
// each `more_data` frame. Device notifications go out whole where the host
// accepts them: at once while no exchange runs, else queued until the
// device is about to acknowledge a host frame or to send the first
// response frame, or until the exchange has ended.
//
// Wire faults: `refuse` answers the host frame at which `bytes` message
// bytes have arrived with a status frame (or, when the message ends first,
// replies with the status); `disconnect_in_request` and
// `disconnect_in_reply` hang up after `bytes` bytes; `silence` answers
// nothing; `malformed_frame` answers with a bare acknowledgement, whose
// `first` bit is wrong for a response.
class cdc_acm_framing {
public:
    struct host_frame {
        std::uint8_t flags = 0;
        std::string payload;
    };

    // Takes ownership of `master_fd`.
    cdc_acm_framing(device_port& device, int master_fd,
                    std::size_t reply_payload = kelvo::usb::message_frame::max_payload);
    ~cdc_acm_framing();

    cdc_acm_framing(cdc_acm_framing const&) = delete;
    cdc_acm_framing& operator=(cdc_acm_framing const&) = delete;

    // Hangs up as an unplugged device would: the master is closed. Returns
    // once it is.
    void disconnect();
    // Writes bytes as they are, between frames of its own.
    void send_raw(std::string const& bytes);

    // Every frame the host sent, in order.
    std::vector<host_frame> host_frames() const;
    void clear_host_frames();
    std::size_t cancelled() const { return cancelled_; }

private:
    struct incoming;

    void run();
    bool read_frame(kelvo::usb::message_frame& frame);
    bool read_bytes(char* into, std::size_t n);
    bool wait_for(short events);
    bool write_bytes(char const* bytes, std::size_t n);
    bool send_frame(std::uint8_t flags, char const* payload, std::size_t length);
    void serve(kelvo::usb::message_frame& first);
    bool receive_rest(kelvo::usb::message_frame& frame, incoming& message, exchange const& current);
    void reply_to(exchange const& current, reply const& answer);
    bool send_data(std::string const& data, std::size_t disconnect_after);
    void send_notification(notification const& raised);
    void raise(notification const& raised);
    void set_exchange_running(bool running);
    void send_pending();
    void hang_up();

    device_port& device_;
    int master_;
    std::size_t reply_payload_;
    int wake_[2] = {-1, -1};
    // Held for each frame written, across all frames of a notification,
    // and guarding the two fields after it.
    std::recursive_mutex write_mutex_;
    bool exchange_running_ = false;
    std::vector<notification> pending_;
    mutable std::mutex state_mutex_;
    std::condition_variable state_changed_;
    bool hung_up_ = false;
    std::vector<host_frame> host_frames_;
    std::atomic<std::size_t> cancelled_{0};
    std::thread thread_;
};

}  // namespace sim
