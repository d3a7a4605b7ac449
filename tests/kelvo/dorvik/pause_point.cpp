/*
 * Holds one thread at a matching pass() until the test calls release() or the hold limit runs out.
 * arm() clears both flags, so a point can be armed again.
 */
#include "pause_point.hpp"

void pause_point::arm(test which)
{
    std::lock_guard<std::mutex> held(mutex_);
    armed_ = std::move(which);
    holding_ = false;
    released_ = false;
}

void pause_point::pass(std::string const& bytes)
{
    std::unique_lock<std::mutex> held(mutex_);
    if (!armed_ || !armed_(bytes))
        return;
    // Disarming makes only the first match hold; later passes go straight through.
    armed_ = nullptr;
    holding_ = true;
    changed_.notify_all();
    changed_.wait_for(held, limit_, [this] { return released_; });
}

bool pause_point::reached(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> held(mutex_);
    return changed_.wait_for(held, limit, [this] { return holding_; });
}

void pause_point::release()
{
    std::lock_guard<std::mutex> held(mutex_);
    released_ = true;
    changed_.notify_all();
}
