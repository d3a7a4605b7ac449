/*
 * Stops each driver while the engine reports drivers as stopping, then marks them neither started
 * nor suspended; the listeners and sessions go unused.
 */
#include "kelvo/core/stop_drivers.hpp"

#include "kelvo/core/engine.hpp"

namespace kelvo {
namespace core {

void stop_drivers::process(drivers& drivers, listeners&, sessions&)
{
    engine& e = engine::instance();
    e.set_drivers_stopping(true);
    for (driver* each : drivers)
        each->stop();
    e.set_drivers_stopping(false);
    e.set_drivers_started(false);
    e.set_drivers_suspended(false);
}

}  // namespace core
}  // namespace kelvo
