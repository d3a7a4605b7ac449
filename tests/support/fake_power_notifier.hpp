#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "kelvo/pwr_mgt/power_notifier.hpp"
#include "support/hang_limit.hpp"

// Stands for the system's power notifications: the test delivers numbered
// messages, which run() hands to the driver on the power thread, and sees
// each permission to sleep that the driver gives.
class fake_power_notifier : public kelvo::pwr_mgt::power_notifier {
public:
    void run(handler const& on_message, std::function<void()> const& ready) override;
    void stop() override;
    void allow_power_change() override;

    // Delivers one message once run() runs and waits (at most `limit`
    // each) until the driver has handled it; false when it did not.
    bool deliver(unsigned long message_type, std::chrono::milliseconds limit = test_limits::hang_limit);
    // Permissions given so far.
    int allowed() const;
    // Runs on the power thread inside every allow_power_change().
    void on_allow(std::function<void()> hook);
    bool running() const;
    // Waits (at most `limit`) until run() has called `ready`.
    bool wait_until_running(std::chrono::milliseconds limit = test_limits::hang_limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<unsigned long> messages_;
    unsigned long long queued_ = 0;
    unsigned long long handled_ = 0;
    int allowed_ = 0;
    bool running_ = false;
    bool stopping_ = false;
    std::function<void()> allow_hook_;
};
