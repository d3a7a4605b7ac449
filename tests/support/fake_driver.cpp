/*
 * Records the live fake driver in a file-level pointer, so tests can reach the instance the engine
 * built. Lifecycle calls are counted under a mutex, with a condition variable for waiting on the
 * counts. The driver tracks the links it published so that stop() can withdraw them. Publishing
 * and withdrawing update the local map first, then call the engine without the mutex held.
 */
#include "support/fake_driver.hpp"

#include "kelvo/core/engine_port.hpp"

namespace {
fake_driver* the_instance = nullptr;
}  // namespace

fake_driver::fake_driver()
{
    // A newer instance replaces the pointer, and destroying any instance sets it to null.
    the_instance = this;
}

fake_driver::~fake_driver()
{
    the_instance = nullptr;
}

fake_driver* fake_driver::instance()
{
    return the_instance;
}

void fake_driver::start()
{
    count(&counts::starts, true);
}

void fake_driver::stop()
{
    std::function<void()> hook;
    std::map<kelvo::core::connection*, unsigned long long> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hook = stop_hook_;
        // The swap empties links_ under the lock, so the engine is called without the mutex held.
        held.swap(links_);
    }
    // The hook runs outside the lock and before withdrawal. Links it publishes land in the
    // now-empty links_ and are not withdrawn by this stop.
    if (hook)
        hook();
    for (auto& link : held)
        kelvo::core::engine_port::engine().withdraw(link.second, link.first);
    // Stops are counted last, so a wait on stops sees the links already withdrawn.
    count(&counts::stops, false);
}

void fake_driver::suspend()
{
    count(&counts::suspends, true);
    driver::suspend();
}

void fake_driver::resume()
{
    count(&counts::resumes, false);
    driver::resume();
}

// which points at one int member of counts. Only starts and stops set running, so
// count(&counts::suspends, true) increments suspends and leaves running unchanged.
void fake_driver::count(int counts::*which, bool running)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++(counts_.*which);
    if (which == &counts::starts || which == &counts::stops)
        counts_.running = running;
    changed_.notify_all();
}

fake_driver::counts fake_driver::lifecycle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

bool fake_driver::wait_for(std::function<bool(counts const&)> done, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // done is evaluated under the lock at each wakeup. The result is false if done still fails
    // after limit.
    return changed_.wait_for(lock, limit, [&] { return done(counts_); });
}

void fake_driver::on_stop(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stop_hook_ = std::move(hook);
}

void fake_driver::publish(unsigned long long device_id, kelvo::core::connection* link, kelvo::millis delay)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        links_[link] = device_id;
    }
    // The map is updated and the lock released before the engine sees the link.
    kelvo::core::engine_port::engine().publish(device_id, link, delay);
}

void fake_driver::withdraw(unsigned long long device_id, kelvo::core::connection* link)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        links_.erase(link);
    }
    kelvo::core::engine_port::engine().withdraw(device_id, link);
}

std::map<kelvo::core::connection*, unsigned long long> fake_driver::links() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return links_;
}
