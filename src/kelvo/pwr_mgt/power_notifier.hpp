#pragma once
#include <functional>
#include <memory>

namespace kelvo {
namespace pwr_mgt {

// The system's sleep and wake notifications as the power driver takes
// them: numbered messages (power_message) delivered on the driver's power
// thread, and the permission to go ahead with a sleep that the system
// holds back until the driver gives it.
class power_notifier {
public:
    using handler = std::function<void(unsigned long message_type)>;

    virtual ~power_notifier();

    // On the power thread: arms the notifications, calls `ready`, then
    // hands every message to `on_message` on this thread until stop(). A
    // notifier that cannot reach the system says so once, calls `ready` and
    // only waits for stop().
    virtual void run(handler const& on_message, std::function<void()> const& ready) = 0;
    // From another thread, while run() runs: makes it return soon.
    virtual void stop() = 0;
    // On the power thread, while a will-sleep message is handled: lets the
    // system sleep.
    virtual void allow_power_change() = 0;
};

// The notifier of the system the library was built for.
std::unique_ptr<power_notifier> platform_power_notifier();

}  // namespace pwr_mgt
}  // namespace kelvo
