#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "support/hang_limit.hpp"

// A place in another thread's run where a test holds that thread, to make
// a race come out one way every time. arm() names what stops there; the
// first match waits (at most `limit`) until release(). The test learns
// that the thread stands there from reached().
class pause_point {
public:
    using test = std::function<bool(std::string const& bytes)>;

    explicit pause_point(std::chrono::milliseconds limit = test_limits::hang_limit) : limit_(limit) {}

    void arm(test which);
    // Called by the held thread with what passes the point.
    void pass(std::string const& bytes);
    bool reached(std::chrono::milliseconds limit);
    void release();

private:
    std::chrono::milliseconds const limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    test armed_;
    bool holding_ = false;
    bool released_ = false;
};
