#include "kelvo/core/query.hpp"

namespace kelvo {
namespace core {

void query::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait(lock, [this] { return processed_; });
}

void query::processed()
{
    // Notify with the mutex held: once it is released the sender may leave
    // wait() and destroy this object.
    std::lock_guard<std::mutex> lock(mutex_);
    processed_ = true;
    condition_.notify_one();
}

}  // namespace core
}  // namespace kelvo
