/*
 * Suspends the drivers only when they are started and not yet suspended, so a repeated sleep
 * notice suspends nothing twice.
 */
#include "kelvo/core/suspend_drivers.hpp"

#include "kelvo/core/engine.hpp"

namespace kelvo {
namespace core {

void suspend_drivers::change(drivers& drivers)
{
    engine& e = engine::instance();
    if (!e.drivers_started() || e.drivers_suspended())
        return;
    for (driver* each : drivers)
        each->suspend();
    e.set_drivers_suspended(true);
}

}  // namespace core
}  // namespace kelvo
