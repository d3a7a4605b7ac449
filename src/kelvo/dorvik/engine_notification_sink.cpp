/*
 * Forwards a link's device notifications and idle reports to the core engine's static entry
 * points, through one shared instance that links reach via the notification_sink interface.
 */
#include "kelvo/dorvik/engine_notification_sink.hpp"

#include "kelvo/core/engine.hpp"

namespace kelvo {
namespace dorvik {

engine_notification_sink& engine_notification_sink::instance()
{
    // A function-local static: built on the first call, and C++11 makes that first build
    // thread-safe.
    static engine_notification_sink sink;
    return sink;
}

void engine_notification_sink::notification_received(unsigned long long device_id, int id,
                                                      std::string const& parameters)
{
    kelvo::core::engine::notification_received(device_id, id, parameters);
}

void engine_notification_sink::idling(unsigned long long device_id)
{
    kelvo::core::engine::idling(device_id);
}

}  // namespace dorvik
}  // namespace kelvo
