/*
 * Starts, for a device's session, one initial_link_adopted thread per attached listener, each
 * first waiting the publish delay; a device without a session in the table gets none.
 */
#include "kelvo/core/expose_session.hpp"

#include "kelvo/core/event_threads.hpp"
#include "kelvo/core/events.hpp"

namespace kelvo {
namespace core {

expose_session::expose_session(unsigned long long device_id, kelvo::millis delay)
    : device_id_(device_id), delay_(delay)
{
}

void expose_session::process(drivers&, listeners& listeners, sessions& sessions)
{
    auto found = sessions.find(device_id_);
    if (found != sessions.end())
        start_event_threads(listeners, found->second, initial_link_adopted, delay_);
}

}  // namespace core
}  // namespace kelvo
