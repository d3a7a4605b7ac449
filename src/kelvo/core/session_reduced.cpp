/*
 * When a device loses one of several links, starts event threads that bring spare_link_lost to
 * every listener, without a delay argument.
 */
#include "kelvo/core/session_reduced.hpp"

#include "kelvo/core/event_threads.hpp"
#include "kelvo/core/events.hpp"

namespace kelvo {
namespace core {

session_reduced::session_reduced(unsigned long long device_id) : device_message(device_id) {}

void session_reduced::deliver(listeners& listeners, session* s)
{
    start_event_threads(listeners, s, spare_link_lost);
}

}  // namespace core
}  // namespace kelvo
