/*
 * Runs a driver change on the engine thread under the power driver's mutex, then wakes its waiter
 * once.
 */
#include "kelvo/core/power_change.hpp"

namespace kelvo {
namespace core {

power_change::power_change(std::mutex& m, std::condition_variable& c) : mutex_(m), condition_(c) {}

void power_change::process(drivers& drivers, listeners&, sessions&)
{
    std::lock_guard<std::mutex> lock(mutex_);
    change(drivers);
    condition_.notify_one();
}

}  // namespace core
}  // namespace kelvo
