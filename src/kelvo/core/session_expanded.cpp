/*
 * On a device's further link, starts event threads bringing spare_link_adopted to every listener,
 * passing the delay this message was built with.
 */
#include "kelvo/core/session_expanded.hpp"

#include "kelvo/core/event_threads.hpp"
#include "kelvo/core/events.hpp"

namespace kelvo {
namespace core {

session_expanded::session_expanded(unsigned long long device_id, kelvo::millis delay)
    : device_message(device_id), delay_(delay)
{
}

void session_expanded::deliver(listeners& listeners, session* s)
{
    start_event_threads(listeners, s, spare_link_adopted, delay_);
}

}  // namespace core
}  // namespace kelvo
