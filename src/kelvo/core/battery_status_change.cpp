/*
 * Carries a battery reading to listeners. process finds the session by id, then deliver starts
 * event threads that call invoke_battery_status_change with the percentage and the optional
 * charging flag.
 */
#include "kelvo/core/battery_status_change.hpp"

#include "kelvo/core/event_threads.hpp"
#include "kelvo/core/events.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace core {

// charging_ stays empty here, so listeners get no charging state.
battery_status_change::battery_status_change(unsigned long long device_id, int percent)
    : device_message(device_id), percent_(percent)
{
}

battery_status_change::battery_status_change(unsigned long long device_id, int percent, bool charging)
    : device_message(device_id), percent_(percent), charging_(charging)
{
}

void battery_status_change::deliver(listeners& listeners, session* s)
{
    start_event_threads(listeners, s, invoke_battery_status_change, percent_, charging_);
}

void battery_status_change::unknown()
{
    // Prints only the bits of the id that fit in unsigned.
    tracef("src/kelvo/core/battery_status_change", __LINE__,
           "virtual void kelvo::core::battery_status_change::process(kelvo::core::drivers &, "
           "kelvo::core::listeners &, kelvo::core::sessions &)",
           "Not dispatching battery status notification for unknown device %.8X.", unsigned(device_id_));
}

}  // namespace core
}  // namespace kelvo
