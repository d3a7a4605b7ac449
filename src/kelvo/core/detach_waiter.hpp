#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kelvo {
namespace core {
class attachment;

// What a detaching caller waits on: the engine thread settles whether the
// listener was the last one and hands over its attachment; the disposer
// releases the caller once the listener's event threads are detached.
class detach_waiter {
public:
    // Engine thread, before the release.
    void settle(bool last, std::shared_ptr<attachment> detached);
    // The completion to schedule; it refers to this waiter, which lives
    // until the caller has been released.
    std::function<void()> releaser();
    void release();
    // The caller: blocks until released.
    void wait();

    bool last() const { return last_; }
    std::shared_ptr<attachment> const& detached() const { return detached_; }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool released_ = false;
    bool last_ = false;
    std::shared_ptr<attachment> detached_;
};

}  // namespace core
}  // namespace kelvo
