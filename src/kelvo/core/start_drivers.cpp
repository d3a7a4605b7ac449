/*
 * Starts each driver in turn, then records in the engine that drivers have started.
 */
#include "kelvo/core/start_drivers.hpp"

#include "kelvo/core/engine.hpp"

namespace kelvo {
namespace core {

void start_drivers::process(drivers& drivers, listeners&, sessions&)
{
    for (driver* each : drivers)
        each->start();
    engine::instance().set_drivers_started(true);
}

}  // namespace core
}  // namespace kelvo
