/*
 * Tells listeners a device is idle. With a session it starts event threads calling invoke_idling;
 * with none it only traces the id.
 */
#include "kelvo/core/device_idle.hpp"

#include "kelvo/core/event_threads.hpp"
#include "kelvo/core/events.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace core {

device_idle::device_idle(unsigned long long device_id) : device_message(device_id) {}

void device_idle::deliver(listeners& listeners, session* s)
{
    start_event_threads(listeners, s, invoke_idling);
}

void device_idle::unknown()
{
    // Prints only the bits of the id that fit in unsigned.
    tracef("src/kelvo/core/device_idle", __LINE__,
           "virtual void kelvo::core::device_idle::process(kelvo::core::drivers &, kelvo::core::listeners &, "
           "kelvo::core::sessions &)",
           "Not dispatching device idling notification for unknown device %.8X.", unsigned(device_id_));
}

}  // namespace core
}  // namespace kelvo
