#include "kelvo/pwr_mgt/driver.hpp"

#include <condition_variable>
#include <mutex>

#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/driver_registerer.hpp"
#include "kelvo/core/start_thread.hpp"
#include "kelvo/pwr_mgt/power_message.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace pwr_mgt {
namespace {

char const source[] = "src/kelvo/pwr_mgt/driver";

bool const registered =
    (core::driver_factory::instance().insert(&core::driver_registerer<driver>::constructor), true);

}  // namespace

driver::driver() : driver(platform_power_notifier(), kelvo::core::engine_port::engine()) {}

driver::driver(std::unique_ptr<power_notifier> notifier, kelvo::core::engine_port& engine)
    : notifier_(std::move(notifier)), engine_(engine)
{
}

// The engine stops its drivers before deleting them; a driver made and
// dropped elsewhere must not leave its thread behind.
driver::~driver()
{
    stop();
}

void driver::start()
{
    thread_ = kelvo::core::start_thread([this](std::function<void()> const& ready) {
        notifier_->run([this](unsigned long message_type) { power_event(message_type); }, ready);
    });
}

void driver::stop()
{
    if (!thread_.joinable())
        return;
    notifier_->stop();
    thread_.join();
}

void driver::suspend()
{
    tracef(source, __LINE__, "virtual void kelvo::pwr_mgt::driver::suspend()", "Drivers are being suspended.");
}

void driver::resume()
{
    tracef(source, __LINE__, "virtual void kelvo::pwr_mgt::driver::resume()", "Drivers are being resumed.");
}

void driver::power_event(unsigned long message_type)
{
    switch (message_type) {
    case power_message::can_system_sleep:
        notifier_->allow_power_change();
        break;
    case power_message::system_will_sleep:
        system_will_sleep();
        break;
    case power_message::system_has_powered_on:
        system_has_powered_on();
        break;
    case power_message::system_will_power_on:
        break;
    default:
        tracef(source, __LINE__, "void kelvo::pwr_mgt::driver::power_event(unsigned long)",
               "Unhandled power event type: %lu", message_type);
    }
}

// The engine locks `m` before it signals `c`, and `m` is held from before
// the request until the wait, so the signal cannot be missed.
void driver::system_will_sleep()
{
    std::mutex m;
    std::condition_variable c;
    std::unique_lock<std::mutex> lock(m);
    suspended_ = engine_.suspend_drivers(m, c);
    if (suspended_)
        c.wait(lock);
    notifier_->allow_power_change();
}

void driver::system_has_powered_on()
{
    if (!suspended_)
        return;
    std::mutex m;
    std::condition_variable c;
    std::unique_lock<std::mutex> lock(m);
    engine_.resume_drivers(m, c);
    c.wait(lock);
    suspended_ = false;
}

}  // namespace pwr_mgt
}  // namespace kelvo
