#include "support/recording_lock_observer.hpp"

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

void recording_lock_observer::clear()
{
    std::lock_guard<std::mutex> guard(mutex_);
    events_.clear();
}

void recording_lock_observer::record(std::string event, unsigned long number)
{
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(event + " " + std::to_string(number));
}
