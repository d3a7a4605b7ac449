/*
 * Wakes the drivers after a power change, only when the engine records them suspended, then clears
 * that record.
 */
#include "kelvo/core/resume_drivers.hpp"

#include "kelvo/core/engine.hpp"

namespace kelvo {
namespace core {

void resume_drivers::change(drivers& drivers)
{
    engine& e = engine::instance();
    if (!e.drivers_suspended())
        return;
    for (driver* each : drivers)
        each->resume();
    e.set_drivers_suspended(false);
}

}  // namespace core
}  // namespace kelvo
