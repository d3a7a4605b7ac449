/*
 * Runs the threads and the report queue of a hid_device, and provides the report primitives that
 * its message operations are built on. The feeder thread receives reports from the channel and
 * appends them to input_, dropping the oldest beyond queue_limit. Readers take reports from the
 * front under mutex_ and wait on input_ready_. The listener consumes reports through listen().
 * When a host operation calls hand_over(), the listener parks until hand_back(). Any failure moves
 * state_ to closed, which no code path leaves again. That wakes every waiter, and each then
 * returns EINTR.
 */
#include "kelvo/usb/hid_device.hpp"

#include <cerrno>
#include <chrono>

#include "kelvo/core/start_thread.hpp"
#include "kelvo/trace.hpp"
#include "kelvo/usb/hid_notification_assembler.hpp"
#include "kelvo/usb/hid_notification_handler.hpp"

namespace kelvo {
namespace usb {
namespace {

char const source[] = "src/kelvo/usb/hid_device";

}  // namespace

// With no handle, open() always fails and closes the device.
hid_device::hid_device() : report_wait_(default_report_wait) {}

hid_device::hid_device(std::shared_ptr<hid_handle> const& handle, timespan report_wait) : report_wait_(report_wait)
{
    // A null handle, or one with an empty serial, leaves handle_ empty, so a later open() fails.
    if (!handle)
        return;
    serial_ = handle->serial();
    if (!serial_.empty())
        handle_ = handle;
}

// Only the handle, the serial and the wait are copied. The copy has no channel, threads or queued
// input, and it starts idle.
hid_device::hid_device(hid_device const& other)
    : handle_(other.handle_), serial_(other.serial_), report_wait_(other.report_wait_)
{
}

hid_device::~hid_device()
{
    // The listener is ended first. The feeder is then interrupted, because receive() blocks, and
    // joined before channel_ is released, so the feeder never uses a freed channel.
    stop();
    if (feeder_.joinable()) {
        channel_->interrupt();
        feeder_.join();
    }
    channel_.reset();
}

bool hid_device::open(bool seize)
{
    if (handle_)
        channel_ = handle_->open(seize);
    if (!channel_) {
        lock held(mutex_);
        // Marking the device closed makes the listener and every later read or write fail with
        // EINTR.
        state_ = state::closed;
        return false;
    }
    feeder_ = core::start_thread([this](std::function<void()> const& ready) {
        ready();
        feeder_routine();
    });
    return true;
}

void hid_device::start(hid_notification_handler& handler)
{
    {
        lock held(mutex_);
        handler_ = &handler;
    }
    // The listener is started even after a failed open; its first enter() sees the closed state
    // and it returns.
    listener_ = std::thread(&hid_device::notification_listener_routine, this);
}

void hid_device::stop()
{
    {
        lock held(mutex_);
        // Without a handler, start() never ran, so there is no listener to end.
        if (!handler_)
            return;
        if (state_ == state::requested)
            request_done_.notify_all();
        state_ = state::closed;
        input_ready_.notify_all();
        listener_parked_.notify_all();
    }
    // The join is skipped when stop() runs on the listener thread itself, for example from inside
    // the handler, because a thread joining itself would deadlock.
    if (listener_.joinable() && listener_.get_id() != std::this_thread::get_id())
        listener_.join();
    lock held(mutex_);
    handler_ = nullptr;
}

hid_device::state hid_device::current_state() const
{
    lock held(mutex_);
    return state_;
}

std::size_t hid_device::queued() const
{
    lock held(mutex_);
    return input_.size();
}

// --- input feeder -------------------------------------------------------

void hid_device::feeder_routine()
{
    for (;;) {
        hid_report report;
        std::size_t length = 0;
        int const result = channel_->receive(report, length);
        // ECANCELED comes only after interrupt(), which the destructor calls.
        if (result == ECANCELED)
            return;
        if (result != 0) {
            // The device is gone: nothing more will come, so waiting
            // readers must not wait out their time.
            tracef(source, __LINE__, "void kelvo::usb::hid_device::feeder_routine()", "Failed due to kernel error %d.",
                   result);
            lock held(mutex_);
            // fail() closes the device and wakes every waiter. Readers then see the closed state
            // and return EINTR instead of waiting out their limit.
            fail(EIO);
            return;
        }
        queue_input(report);
    }
}

void hid_device::queue_input(hid_report const& report)
{
    bool overrun = false;
    {
        lock held(mutex_);
        input_.push_back(report);
        // For example, the 65th unread report raises the size to 65; the front report is dropped
        // and the size goes back to 64.
        if (input_.size() > queue_limit) {
            input_.pop_front();
            overrun = true;
        }
        input_ready_.notify_all();
    }
    // The trace runs after the mutex is released, so the feeder does not hold up readers while it
    // writes.
    if (overrun)
        tracef(source, __LINE__, "void kelvo::usb::hid_device::queue_input(const kelvo::usb::hid_report &)",
               "%lu report input queue overrun. Oldest input report lost.", static_cast<unsigned long>(queue_limit));
}

// --- report primitives --------------------------------------------------

int hid_device::enter(lock&)
{
    // The first report operation moves an idle device to listening. listening and requested pass
    // through unchanged.
    switch (state_) {
    case state::idle:
        state_ = state::listening;
        return 0;
    case state::listening:
    case state::requested:
        return 0;
    case state::closed:
        return fail(EINTR);
    }
    // Reached only when state_ holds a value outside the enumeration.
    return fail(ERANGE);
}

int hid_device::fail(int reason)
{
    // Both condition variables are woken, so a parked hand_over() and any waiting reader or
    // listener see the closed state.
    state_ = state::closed;
    listener_parked_.notify_all();
    input_ready_.notify_all();
    return reason;
}

void hid_device::take(hid_report& report)
{
    report = input_.front();
    input_.pop_front();
}

int hid_device::write(hid_report const& report)
{
    {
        lock held(mutex_);
        if (int reason = enter(held))
            return reason;
        if (!channel_)
            return fail(EIO);
    }
    // Sent without the mutex, so that the feeder keeps queueing meanwhile.
    int const result = channel_->send(report);
    if (result == 0)
        return 0;
    lock held(mutex_);
    // Any failed send closes the device for good. EINVAL is passed on as it is; every other error
    // becomes EIO.
    return fail(result == EINVAL ? EINVAL : EIO);
}

int hid_device::read(hid_report& report)
{
    return wait_for_report(report, nullptr);
}

int hid_device::read(hid_report& report, timespan limit)
{
    // A negative limit means the wait is not bounded.
    return wait_for_report(report, limit < 0 ? nullptr : &limit);
}

int hid_device::wait_for_report(hid_report& report, timespan const* limit)
{
    lock held(mutex_);
    if (int reason = enter(held))
        return reason;
    std::chrono::steady_clock::time_point deadline;
    bool deadline_set = false;
    while (input_.empty()) {
        bool timed_out = false;
        if (limit) {
            if (!deadline_set) {
                // The deadline is fixed once, on the first wait. Wakeups meant for other threads,
                // or spurious ones, therefore do not extend it.
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(*limit);
                deadline_set = true;
            }
            timed_out = input_ready_.wait_until(held, deadline) == std::cv_status::timeout;
        } else {
            input_ready_.wait(held);
        }
        if (state_ == state::closed)
            return fail(EINTR);
        if (state_ != state::listening && state_ != state::requested)
            return fail(ERANGE);
        // A report that arrives right at the deadline is still taken. A timeout returns ETIMEDOUT
        // without closing the device.
        if (timed_out && input_.empty())
            return ETIMEDOUT;
    }
    take(report);
    return 0;
}

int hid_device::listen(hid_report& report, lock& held)
{
    // The lock comes in unlocked. On ECANCELED it goes back still locked, so the listener can wait
    // on request_done_ without a gap in which a hand_back() could be missed.
    held.lock();
    if (int reason = enter(held)) {
        held.unlock();
        return reason;
    }
    for (;;) {
        // Queued input is consumed before the listener honours a request, so it steps aside only
        // once the queue is empty.
        if (!input_.empty()) {
            take(report);
            held.unlock();
            return 0;
        }
        if (state_ == state::requested) {
            // Step aside for the host operation; the mutex stays locked
            // for the caller's wait on request_done.
            state_ = state::listening;
            handed_over_ = true;
            listener_parked_.notify_all();
            return ECANCELED;
        }
        input_ready_.wait(held);
        // A closed state gives EINTR; any value outside the enumeration gives ERANGE.
        if (state_ == state::closed || (state_ != state::listening && state_ != state::requested)) {
            int const reason = fail(state_ == state::closed ? EINTR : ERANGE);
            held.unlock();
            return reason;
        }
    }
}

// --- hand-over ----------------------------------------------------------

void hid_device::hand_over()
{
    lock held(mutex_);
    // Without a listener there is nothing to park, and on a closed device the listener has gone,
    // so the operation goes on at once.
    if (state_ == state::closed || !listener_.joinable())
        return;
    state_ = state::requested;
    input_ready_.notify_all();
    // This returns once the listener has parked, or once the device has closed.
    listener_parked_.wait(held, [this] { return handed_over_ || state_ == state::closed; });
}

void hid_device::hand_back()
{
    lock held(mutex_);
    // Clearing handed_over_ releases the listener parked in notification_listener_routine(), which
    // then goes back to listen().
    handed_over_ = false;
    request_done_.notify_all();
}

// --- notification listener ----------------------------------------------

void hid_device::notification_listener_routine()
{
    char const function[] = "void kelvo::usb::hid_device::notification_listener_routine()";
    for (;;) {
        hid_report report;
        lock held(mutex_, std::defer_lock);
        int reason = listen(report, held);
        if (reason == ECANCELED) {
            request_done_.wait(held, [this] { return !handed_over_; });
            held.unlock();
            continue;
        }
        if (reason != 0)
            return;
        // A response frame that arrives while no operation of this object runs is dropped, and the
        // listener goes on.
        if (!report.notification()) {
            tracef(source, __LINE__, function, "%s",
                   "Got response frame, expected notification frame. Response frame discarded, another process is "
                   "performing operation.");
            continue;
        }
        reason = take_notification(report, report_wait_);
        // A notification whose continuation reports come too slowly is dropped, and the listener
        // goes on. Any other failure ends the listener.
        if (reason == ETIMEDOUT) {
            tracef(source, __LINE__, function, "%s", "Device is not responding fast enough. Notification lost.");
            continue;
        }
        if (reason != 0)
            return;
    }
}

int hid_device::take_notification(hid_report const& first, timespan limit)
{
    int id = 0;
    std::stringstream params;
    int const reason = hid_notification_assembler::assemble(
        first, [this, limit](hid_report& next) { return read(next, limit); }, id, params);
    // A params stream in a failed state is not delivered.
    if (reason == 0 && params)
        deliver(id, params);
    return reason;
}

void hid_device::deliver(int id, std::stringstream& params)
{
    // The handler is copied under the mutex and called without it, so the feeder and host
    // operations are not held up while it runs.
    hid_notification_handler* handler = nullptr;
    {
        lock held(mutex_);
        handler = handler_;
    }
    if (!handler || handler->notification(id, params))
        return;
    // tellp() gives the bytes written. clear() resets the fail bits so that tellg() reports how
    // far the handler read instead of -1. For example, 12 bytes written and 8 parsed are traced as
    // 12 and 8.
    unsigned long const size = static_cast<unsigned long>(params.tellp());
    params.clear();
    std::streamoff const position = params.tellg();
    tracef(source, __LINE__, "void kelvo::usb::hid_device::deliver(int, std::stringstream &)",
           "Got notification %lu with %lu bytes of parameters, managed to parse %lu bytes.",
           static_cast<unsigned long>(id), size, static_cast<unsigned long>(position < 0 ? 0 : position));
}

}  // namespace usb
}  // namespace kelvo
