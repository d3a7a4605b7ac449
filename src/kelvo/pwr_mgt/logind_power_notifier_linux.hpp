#pragma once
#include <systemd/sd-bus.h>

#include <atomic>

#include "kelvo/pwr_mgt/power_notifier.hpp"

namespace kelvo {
namespace pwr_mgt {

// logind's sleep notifications through sd-bus on the system bus: the
// PrepareForSleep signal with true is the will-sleep message, with false
// the has-powered-on message. A "delay" sleep inhibitor held while the
// system is awake makes logind wait for allow_power_change(), which
// releases it; it is taken again after wake. Without a system bus or
// logind it says so once per notifier and delivers nothing.
class logind_power_notifier_linux : public power_notifier {
public:
    logind_power_notifier_linux();
    ~logind_power_notifier_linux() override;

    logind_power_notifier_linux(logind_power_notifier_linux const&) = delete;
    logind_power_notifier_linux& operator=(logind_power_notifier_linux const&) = delete;

    void run(handler const& on_message, std::function<void()> const& ready) override;
    void stop() override;
    void allow_power_change() override;

private:
    static int prepare_for_sleep(sd_bus_message* message, void* context, sd_bus_error* error);

    void follow(sd_bus* bus);
    bool dispatch(sd_bus* bus);
    void wait_for_stop();
    void take_inhibitor(sd_bus* bus);
    void release_inhibitor();
    void drain_wake();
    void trace_unavailable(char const* what, int error);

    int wake_ = -1;
    // Only the power thread touches these while run() runs.
    int inhibitor_ = -1;
    sd_bus* bus_ = nullptr;
    handler const* on_message_ = nullptr;
    bool unavailable_traced_ = false;
    std::atomic<bool> stopping_{false};
};

}  // namespace pwr_mgt
}  // namespace kelvo
