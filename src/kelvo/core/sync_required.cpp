/*
 * A device message whose delivery starts event threads that call invoke_sync_required on the
 * listeners for the session it was routed to.
 */
#include "kelvo/core/sync_required.hpp"

#include "kelvo/core/event_threads.hpp"
#include "kelvo/core/events.hpp"

namespace kelvo {
namespace core {

sync_required::sync_required(unsigned long long device_id) : device_message(device_id) {}

void sync_required::deliver(listeners& listeners, session* s)
{
    start_event_threads(listeners, s, invoke_sync_required);
}

}  // namespace core
}  // namespace kelvo
