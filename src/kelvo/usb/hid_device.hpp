#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "kelvo/timespan.hpp"
#include "kelvo/usb/hid_handle.hpp"
#include "kelvo/usb/hid_report.hpp"

namespace kelvo {
namespace usb {

class hid_message_framer;
class hid_notification_handler;

// kftp over the 64-byte reports of one USB HID device.
//
// An opened device runs two threads: the input feeder, which receives the
// device's input reports and queues them (at most 64, the oldest dropped),
// and the notification listener, which consumes the queue while no host
// operation runs and hands device notifications to the handler. A host
// operation (read, write, query, advertise) first asks the listener to step
// aside (state `requested`), waits until it has parked, talks to the device
// on the caller's thread and lets the listener go on when it ends. Callers
// run one host operation at a time.
//
// Every wait for one report is bounded by the report wait (60,000 ms unless
// given otherwise), counted afresh per report. The cancel flag belongs to
// the caller and is changed only by compare-and-swap.
class hid_device {
public:
    enum class state { idle = 0, listening = 1, requested = 2, closed = 3 };
    using cancel_flag = std::atomic<int>;

    static constexpr timespan default_report_wait = 60000;
    static constexpr std::size_t queue_limit = 64;

    hid_device();
    // A record of a matched device; a device without a serial keeps no
    // handle (the driver ignores it).
    explicit hid_device(std::shared_ptr<hid_handle> const& handle, timespan report_wait = default_report_wait);
    // Shares the handle and copies the serial; the copy is not open.
    hid_device(hid_device const& other);
    hid_device& operator=(hid_device const&) = delete;
    ~hid_device();

    std::string const& serial() const { return serial_; }
    bool has_handle() const { return handle_ != nullptr; }

    // Opens the device and starts the input feeder. False when there is no
    // handle or opening fails; the device is then closed for good.
    bool open(bool seize);
    // Records the handler and starts the notification listener.
    void start(hid_notification_handler& handler);
    // Ends the notification listener; the device is closed for good.
    void stop();

    // Message-level operations; each returns the device's status (0 for
    // success) and throws the library's exceptions for cancels, timeouts,
    // lost links and malformed frames.
    int read(std::istream& header, std::ostream& out, cancel_flag& cancel);
    int write(std::istream& header, std::istream& data, cancel_flag& cancel);
    int query(int id, std::istream& params, std::ostream& result, cancel_flag& cancel);
    int advertise(int id, std::istream& params, cancel_flag& cancel);

    // Report primitives: 0 on success, otherwise the errno value of the
    // reason. A failure other than a timeout closes the device for good.
    int write(hid_report const& report);
    int read(hid_report& report);
    int read(hid_report& report, timespan limit);

    state current_state() const;
    std::size_t queued() const;

private:
    using lock = std::unique_lock<std::mutex>;
    class operation;

    int listen(hid_report& report, lock& held);
    int wait_for_report(hid_report& report, timespan const* limit);
    int enter(lock& held);
    int fail(int reason);
    void take(hid_report& report);

    void hand_over();
    void hand_back();

    int send_message(hid_message_framer& framer, cancel_flag& cancel);
    int transmit(hid_report const& report, timespan limit);
    void receive(hid_report& report, timespan limit, cancel_flag& cancel);
    int receive(std::ostream& out, cancel_flag& cancel);
    void abort(hid_report const& offending);
    void next_response_frame(hid_report& report, timespan limit);
    int take_notification(hid_report const& first, timespan limit);
    void deliver(int id, std::stringstream& params);

    void feeder_routine();
    void queue_input(hid_report const& report);
    void notification_listener_routine();

    std::shared_ptr<hid_handle> handle_;
    std::string serial_;
    timespan report_wait_;
    std::unique_ptr<hid_channel> channel_;
    hid_notification_handler* handler_ = nullptr;
    std::thread feeder_;
    std::thread listener_;

    mutable std::mutex mutex_;
    std::condition_variable input_ready_;
    std::condition_variable listener_parked_;
    std::condition_variable request_done_;
    state state_ = state::idle;
    // The listener has stepped aside for the running host operation.
    bool handed_over_ = false;
    std::deque<hid_report> input_;
};

}  // namespace usb
}  // namespace kelvo
