/*
 * A flag guarded by a mutex and condition variable forms a gate that any thread may take or
 * release.
 */
#include "kelvo/core/api_gate.hpp"

namespace kelvo {
namespace core {

void api_gate::enter()
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !taken_; });
    taken_ = true;
}

bool api_gate::enter_unless_stopping()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Wakes on a free gate or on stopping; if the gate is still taken, stopping caused the wake,
    // so it returns without entering.
    changed_.wait(lock, [this] { return !taken_ || stopping_; });
    if (taken_)
        return false;
    taken_ = true;
    return true;
}

void api_gate::leave()
{
    std::lock_guard<std::mutex> lock(mutex_);
    taken_ = false;
    // notify_all, since waiters in enter and enter_unless_stopping share changed_.
    changed_.notify_all();
}

void api_gate::set_stopping(bool stopping)
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = stopping;
    changed_.notify_all();
}

}  // namespace core
}  // namespace kelvo
