#pragma once
#include <memory>
#include <thread>

#include "kelvo/core/driver.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/pwr_mgt/power_notifier.hpp"

namespace kelvo {
namespace pwr_mgt {

// Has the engine suspend every driver before the system sleeps and resume
// them after it wakes; the system sleeps only once the suspension has run.
// Publishes no devices.
//
// Threads: the engine thread (start, stop, suspend, resume) and the power
// thread, which handles every power message and makes both engine calls.
// While a will-sleep message waits for the suspension, the power thread
// blocks; the engine never waits for it in return. `suspended_` is touched
// by the power thread only.
class driver : public kelvo::core::driver {
public:
    // Listens to the system's notifications and suspends the engine's drivers.
    driver();
    driver(std::unique_ptr<power_notifier> notifier, kelvo::core::engine_port& engine);
    ~driver() override;

    driver(driver const&) = delete;
    driver& operator=(driver const&) = delete;

    void start() override;
    void suspend() override;
    void resume() override;
    void stop() override;

private:
    void power_event(unsigned long message_type);
    void system_will_sleep();
    void system_has_powered_on();

    std::unique_ptr<power_notifier> notifier_;
    kelvo::core::engine_port& engine_;
    std::thread thread_;
    // A suspension was posted at the last sleep and not undone yet.
    bool suspended_ = false;
};

}  // namespace pwr_mgt
}  // namespace kelvo
