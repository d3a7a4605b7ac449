#include "kelvo/core/detach_waiter.hpp"

#include "kelvo/core/attachment.hpp"

namespace kelvo {
namespace core {

void detach_waiter::settle(bool last, std::shared_ptr<attachment> detached)
{
    // Read by the caller only after release(), which takes the mutex.
    last_ = last;
    detached_ = std::move(detached);
}

std::function<void()> detach_waiter::releaser()
{
    return [this] { release(); };
}

void detach_waiter::release()
{
    // Notify with the mutex held: the caller may return and destroy this
    // waiter as soon as it is released.
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    condition_.notify_one();
}

void detach_waiter::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [this] { return released_; });
}

}  // namespace core
}  // namespace kelvo
