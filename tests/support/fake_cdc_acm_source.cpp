/*
 * Acts as a tty source for tests. run() reports the present ttys, signals ready, and then runs
 * queued events on the calling thread until stop(). appear() and disappear() queue an event and
 * block the test thread until run() has handled it; each event is matched by a running sequence
 * number. One mutex and one condition variable guard the queue, the counters and the stop flag.
 */
#include "support/fake_cdc_acm_source.hpp"

#include <chrono>

#include "support/hang_limit.hpp"

void fake_cdc_acm_source::set_present(std::vector<kelvo::usb::usb_node> ttys)
{
    std::lock_guard<std::mutex> held(mutex_);
    present_ = std::move(ttys);
}

bool fake_cdc_acm_source::appear(kelvo::usb::usb_node const& tty)
{
    return handled([tty](kelvo::usb::cdc_acm_device_events& events) { events.appeared(tty); });
}

bool fake_cdc_acm_source::disappear(std::uint64_t entry)
{
    return handled([entry](kelvo::usb::cdc_acm_device_events& events) { events.disappeared(entry); });
}

bool fake_cdc_acm_source::handled(std::function<void(kelvo::usb::cdc_acm_device_events&)> event)
{
    std::unique_lock<std::mutex> held(mutex_);
    queued_.push_back(std::move(event));
    // Each event gets the next sequence number. run() handles events in FIFO order, so once done_
    // reaches this number, this event and every earlier one have run.
    unsigned long const wanted = ++queued_total_;
    changed_.notify_all();
    return changed_.wait_for(held, test_limits::hang_limit, [&] { return done_ >= wanted; });
}

void fake_cdc_acm_source::run(kelvo::usb::cdc_acm_device_events& events, std::function<void()> const& ready)
{
    std::unique_lock<std::mutex> held(mutex_);
    // Resetting the flag at entry lets run() be used again after a stop().
    stopping_ = false;
    auto const present = present_;
    // The lock is released while driver code handles the present ttys and ready(), and again
    // around each event further down.
    held.unlock();
    for (auto const& tty : present)
        events.appeared(tty);
    ready();
    held.lock();
    for (;;) {
        changed_.wait(held, [this] { return stopping_ || !queued_.empty(); });
        // Events still queued at stop stay unhandled, so the appear() or disappear() that queued
        // them returns false after the hang limit.
        if (stopping_)
            return;
        auto event = std::move(queued_.front());
        queued_.pop_front();
        held.unlock();
        event(events);
        held.lock();
        ++done_;
        changed_.notify_all();
    }
}

void fake_cdc_acm_source::stop()
{
    std::lock_guard<std::mutex> held(mutex_);
    stopping_ = true;
    changed_.notify_all();
}
