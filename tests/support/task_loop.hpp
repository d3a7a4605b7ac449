#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "support/hang_limit.hpp"

// The event loop of a fake platform backend: runs queued tasks on the
// thread that calls run() until stop(), so that a fake reports on the
// driver's own thread as the real backend does.
class task_loop {
public:
    // Runs tasks until stop(); calls `ready` first.
    void run(std::function<void()> const& ready);
    void stop();

    // Queues a task (from any thread, the loop's own included).
    void post(std::function<void()> task);
    // Queues a task and waits (at most `limit`) until the loop has nothing
    // left to do; false when it did not get there or nothing runs.
    bool run_and_settle(std::function<void()> task, std::chrono::milliseconds limit = test_limits::hang_limit);
    bool wait_until_running(std::chrono::milliseconds limit = test_limits::hang_limit) const;
    bool running() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool running_ = false;
    bool stopping_ = false;
};
