#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kelvo {
class listener;

namespace core {

// One attached listener as its event threads see it. Every callback runs
// between begin_call() and end_call(); once the listener has been detached
// (close()) no callback begins, so a listener may be destroyed as soon as
// its stop() has returned, even while event threads started for it still
// run (they skip the listener from then on).
//
// It also counts the live event threads of all listeners, so that the last
// detach can wait for them to end.
class attachment : public std::enable_shared_from_this<attachment> {
public:
    explicit attachment(kelvo::listener& l);
    attachment(attachment const&) = delete;
    attachment& operator=(attachment const&) = delete;

    kelvo::listener& listener() const { return listener_; }

    // False, and the callback must not be made, once closed.
    bool begin_call();
    void end_call();
    // No callback begins afterwards; returns once those in progress ended.
    void close();

    // The engine thread, as it starts an event thread; the thread itself
    // calls thread_ended() as its last act.
    static void thread_started();
    static void thread_ended();
    static void wait_for_all_threads();

private:
    kelvo::listener& listener_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    bool closed_ = false;
};

}  // namespace core
}  // namespace kelvo
