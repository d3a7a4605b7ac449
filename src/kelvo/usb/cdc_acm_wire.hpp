#pragma once
#include <atomic>
#include <chrono>
#include <functional>
#include <istream>
#include <ostream>
#include <sstream>

#include "kelvo/usb/message_frame.hpp"

namespace kelvo {
namespace usb {

// The host side of the CDC-ACM framing on an open tty: sends frames
// (waiting for the device's acknowledgement after a `more_data` frame),
// receives responses (acknowledging every `more_data` frame) and reads
// device notifications, handing each whole to `notification_handler`.
// Holds no lock: its owner makes sure that one thread at a time reads
// (advertise() only writes).
//
// Every wait for device bytes ends after `wait` with
// kelvo::operation_timed_out; a read that ends or fails because the device
// has gone (end of file, EIO, ENXIO, ENODEV) and a failed write are
// kelvo::link_lost, any other failed read kelvo::unidentified_host_error.
class cdc_acm_wire {
public:
    using notification_handler = std::function<void(int id, std::stringstream& parameters)>;

    cdc_acm_wire(int tty_fd, std::atomic<int>& cancel_requested, notification_handler handler,
                 std::chrono::milliseconds wait);

    // Sends `frame` (its header says how long it is). Returns 0, or the
    // status of a device that refused a `more_data` frame.
    int transmit(message_frame const& frame);
    // Receives a response into `out`; returns its status (0 for success).
    int receive(std::ostream& out);
    // The listener's read: one notification, whatever its flags say.
    void read_notification();
    // A host-to-device notification: written only, nothing is read.
    int advertise(int id, std::istream& parameters);

    // Discards what is queued in both directions.
    void flush();

private:
    void read_fd(char* buffer, std::size_t n);
    void wait_readable();
    void read_header(message_frame& frame);
    void read_payload(message_frame& frame);
    // The notification whose header is in `frame`.
    void read_notification(message_frame& frame);
    int acknowledgement_status(message_frame& frame);
    void write_frame(message_frame const& frame);
    void write_cancel_frame();
    bool take_cancel();

    int tty_fd_;
    std::atomic<int>& cancel_requested_;
    notification_handler handler_;
    std::chrono::milliseconds wait_;
    // Every frame read lands here: readers take turns, never overlap.
    message_frame incoming_;
};

}  // namespace usb
}  // namespace kelvo
