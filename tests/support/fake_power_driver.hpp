#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "kelvo/core/driver.hpp"
#include "support/hang_limit.hpp"

// Stands for the power-management driver: a run-loop thread that, on the
// test's request, goes through what a system sleep and wake do (suspend the
// drivers, wait, resume them, wait). suspend() and resume() only trace, as
// the real one does. The engine creates the one instance (see
// install_fake_drivers()).
class fake_power_driver : public kelvo::core::driver {
public:
    fake_power_driver();
    ~fake_power_driver() override;

    static fake_power_driver* instance();

    void start() override;
    void stop() override;
    void suspend() override;
    void resume() override;

    // A will-sleep notification: returns (within `limit`) whether the
    // engine suspended the drivers; false also when it did not finish in time.
    bool sleep(std::chrono::milliseconds limit = test_limits::hang_limit);
    // The powered-on notification; returns once the run loop has handled it.
    bool wake(std::chrono::milliseconds limit = test_limits::hang_limit);
    // Makes the next stop() receive a will-sleep notification just before it
    // stops its thread (a sleep that coincides with the last detach).
    void sleep_when_stopping();

private:
    enum class event { sleep, wake, quit };

    void main();
    void handle(event e);
    // The ticket that wait_handled() waits for.
    unsigned long long enqueue(event e);
    bool wait_handled(unsigned long long ticket, std::chrono::milliseconds limit);

    // The mutex and condition handed to the engine, as the real driver does.
    std::mutex power_mutex_;
    std::condition_variable power_condition_;
    bool suspended_ = false;

    std::mutex queue_mutex_;
    std::condition_variable queue_condition_;
    std::deque<event> events_;
    unsigned long long queued_ = 0;
    unsigned long long handled_ = 0;
    bool last_sleep_suspended_ = false;
    bool sleep_when_stopping_ = false;
    std::thread thread_;
};
