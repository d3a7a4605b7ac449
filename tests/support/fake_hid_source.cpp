/*
 * Simulates hot-plugging of HID devices for a driver under test. plug() and unplug() update the
 * set of present devices and, while run() is active, also queue a change for run() to deliver.
 * run() first reports every device present at its start, calls ready, then delivers queued changes
 * one by one, outside the lock, until stop(). One mutex and one condition variable guard all
 * state, and reporting_ stays true while a change is being delivered, so wait_until_reported()
 * waits for the delivery to finish and not only for the queue to empty.
 */
#include "support/fake_hid_source.hpp"

#include <chrono>

#include "support/hang_limit.hpp"

void fake_hid_source::plug(std::uint64_t entry, std::shared_ptr<kelvo::usb::hid_handle> handle)
{
    std::lock_guard<std::mutex> held(mutex_);
    present_[entry] = handle;
    if (running_)
        changes_.push_back({entry, handle});
    changed_.notify_all();
}

void fake_hid_source::unplug(std::uint64_t entry)
{
    std::lock_guard<std::mutex> held(mutex_);
    present_.erase(entry);
    if (running_)
        changes_.push_back({entry, nullptr});
    changed_.notify_all();
}

bool fake_hid_source::wait_until_reported()
{
    std::unique_lock<std::mutex> held(mutex_);
    // True only once the queue is empty and no change is mid-delivery; false when the hang limit
    // passes first.
    return changed_.wait_for(held, test_limits::hang_limit, [this] { return changes_.empty() && !reporting_; });
}

int fake_hid_source::runs() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return runs_;
}

void fake_hid_source::run(kelvo::usb::hid_device_events& events, std::function<void()> const& ready)
{
    std::unique_lock<std::mutex> held(mutex_);
    ++runs_;
    running_ = true;
    stopping_ = false;
    // The copy lets the appeared() calls run without the lock, so they can call plug() or unplug()
    // on the non-recursive mutex. Because running_ was set under the same lock, a device plugged
    // after the copy is queued and reported once, not twice.
    auto const present = present_;
    held.unlock();
    for (auto const& [entry, handle] : present)
        events.appeared(entry, handle);
    ready();
    held.lock();
    for (;;) {
        changed_.wait(held, [this] { return stopping_ || !changes_.empty(); });
        if (stopping_)
            break;
        change const next = changes_.front();
        changes_.pop_front();
        reporting_ = true;
        held.unlock();
        if (next.handle)
            events.appeared(next.entry, next.handle);
        else
            events.disappeared(next.entry);
        held.lock();
        reporting_ = false;
        changed_.notify_all();
    }
    // Changes still queued at stop are dropped; the next run() reports present_ afresh.
    running_ = false;
    changes_.clear();
    changed_.notify_all();
}

void fake_hid_source::stop()
{
    std::lock_guard<std::mutex> held(mutex_);
    stopping_ = true;
    changed_.notify_all();
}
