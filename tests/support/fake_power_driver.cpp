/*
 * Simulates the power driver's sleep and wake notifications on its own thread. sleep(), wake() and
 * stop() queue events, each identified by a ticket. main() takes them in order, handles them, then
 * counts them as handled, so a caller can wait for its own ticket. handle() calls the engine with
 * power_mutex_ held, as the real driver would, then waits on power_condition_ until the engine
 * signals. queue_mutex_ guards the queue, counters and flags; start() must run before any request,
 * and stop() joins the thread.
 */
#include "support/fake_power_driver.hpp"

#include "kelvo/core/engine_port.hpp"
#include "kelvo/trace.hpp"

namespace {
// Set by the constructor and cleared by the destructor; a second instance overwrites it, and
// destroying either one clears it.
fake_power_driver* the_instance = nullptr;
}  // namespace

fake_power_driver::fake_power_driver()
{
    the_instance = this;
}

fake_power_driver::~fake_power_driver()
{
    the_instance = nullptr;
}

fake_power_driver* fake_power_driver::instance()
{
    return the_instance;
}

void fake_power_driver::start()
{
    thread_ = std::thread(&fake_power_driver::main, this);
}

void fake_power_driver::stop()
{
    bool sleep_first;
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        // The flag is read and cleared under the lock, so only one stop() queues the extra sleep.
        sleep_first = sleep_when_stopping_;
        sleep_when_stopping_ = false;
    }
    if (sleep_first) {
        enqueue(event::sleep);
        // Let the run loop take the sleep before it is told to quit.
        std::unique_lock<std::mutex> lock(queue_mutex_);
        queue_condition_.wait(lock, [this] { return events_.empty(); });
    }
    enqueue(event::quit);
    // The join returns once main() has taken the quit event, which comes after every event queued
    // before it.
    thread_.join();
}

void fake_power_driver::suspend()
{
    kelvo::tracef("tests/support/fake_power_driver", __LINE__, "void fake_power_driver::suspend()",
                  "Drivers are being suspended.");
}

void fake_power_driver::resume()
{
    kelvo::tracef("tests/support/fake_power_driver", __LINE__, "void fake_power_driver::resume()",
                  "Drivers are being resumed.");
}

bool fake_power_driver::sleep(std::chrono::milliseconds limit)
{
    unsigned long long const ticket = enqueue(event::sleep);
    // On timeout the event stays queued; main() still handles it later.
    if (!wait_handled(ticket, limit))
        return false;
    std::lock_guard<std::mutex> lock(queue_mutex_);
    // Reads the result of the latest handled sleep, which is this one or one queued after it.
    return last_sleep_suspended_;
}

bool fake_power_driver::wake(std::chrono::milliseconds limit)
{
    unsigned long long const ticket = enqueue(event::wake);
    return wait_handled(ticket, limit);
}

void fake_power_driver::sleep_when_stopping()
{
    std::lock_guard<std::mutex> lock(queue_mutex_);
    sleep_when_stopping_ = true;
}

unsigned long long fake_power_driver::enqueue(event e)
{
    std::lock_guard<std::mutex> lock(queue_mutex_);
    events_.push_back(e);
    queue_condition_.notify_all();
    // The ticket is the event's 1-based position in queue order, assigned under the same lock as
    // the push; e.g. the third event queued gets 3, and wait_handled(3) returns once handled_
    // reaches 3.
    return ++queued_;
}

bool fake_power_driver::wait_handled(unsigned long long ticket, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(queue_mutex_);
    return queue_condition_.wait_for(lock, limit, [&] { return handled_ >= ticket; });
}

void fake_power_driver::main()
{
    for (;;) {
        event next;
        {
            std::unique_lock<std::mutex> lock(queue_mutex_);
            queue_condition_.wait(lock, [this] { return !events_.empty(); });
            next = events_.front();
            events_.pop_front();
            // Wakes stop(), which waits for the queue to empty.
            queue_condition_.notify_all();
        }
        // Quit is counted as handled but is not passed to handle().
        if (next != event::quit)
            handle(next);
        std::lock_guard<std::mutex> lock(queue_mutex_);
        // Counting only after handle() returns means a waiter holding this ticket sees the whole
        // event done, including the wait on power_condition_.
        ++handled_;
        queue_condition_.notify_all();
        if (next == event::quit)
            return;
    }
}

// What the real driver does on the system's will-sleep and powered-on
// notifications: hold its own mutex across the engine call and, when the
// engine took the request, wait for it to be carried out.
void fake_power_driver::handle(event e)
{
    std::unique_lock<std::mutex> lock(power_mutex_);
    if (e == event::sleep) {
        // The engine receives the mutex and condition so it can signal power_condition_ when the
        // suspension is done; a true result means it took the request.
        suspended_ = kelvo::core::engine_port::engine().suspend_drivers(power_mutex_, power_condition_);
        if (suspended_)
            power_condition_.wait(lock);
        std::lock_guard<std::mutex> queue_lock(queue_mutex_);
        last_sleep_suspended_ = suspended_;
    } else if (suspended_) {
        suspended_ = false;
        kelvo::core::engine_port::engine().resume_drivers(power_mutex_, power_condition_);
        power_condition_.wait(lock);
    }
}
