/*
 * Records each session-lock callback as one text line, its name and number joined by a space,
 * under one mutex. record() wakes every waiter in wait_for(), and the waiter searches the whole
 * list, so an event recorded before the wait began also counts. events() hands out a copy taken
 * under the lock.
 */
#include "support/recording_lock_observer.hpp"

#include <algorithm>

void recording_lock_observer::acquiring(kelvo::session&, unsigned long holders)
{
    record("acquiring", holders);
}

void recording_lock_observer::acquired(kelvo::session&, unsigned long holders)
{
    record("acquired", holders);
}

void recording_lock_observer::failed(kelvo::session&, unsigned int flags)
{
    // The flags value widens to unsigned long here, so it prints the same way as the holder counts
    // do, e.g. "failed 2".
    record("failed", flags);
}

void recording_lock_observer::releasing(kelvo::session&, unsigned long holders)
{
    record("releasing", holders);
}

void recording_lock_observer::released(kelvo::session&, unsigned long holders)
{
    record("released", holders);
}

std::vector<std::string> recording_lock_observer::events() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return events_;
}

bool recording_lock_observer::wait_for(std::string const& event, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return recorded_.wait_for(lock, limit,
                              [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
}

void recording_lock_observer::clear()
{
    std::lock_guard<std::mutex> guard(mutex_);
    events_.clear();
}

void recording_lock_observer::record(std::string event, unsigned long number)
{
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(event + " " + std::to_string(number));
    recorded_.notify_all();
}
