/*
 * Carries a device notification to the engine thread, where one invoke_notification_received
 * thread per listener starts, each with its own copies of id and data.
 */
#include "kelvo/core/notification_received.hpp"

#include "kelvo/core/event_threads.hpp"
#include "kelvo/core/events.hpp"

namespace kelvo {
namespace core {

notification_received::notification_received(unsigned long long device_id, int id, std::string const& data)
    : device_message(device_id), id_(id), data_(data)
{
}

void notification_received::deliver(listeners& listeners, session* s)
{
    start_event_threads(listeners, s, invoke_notification_received, id_, data_);
}

}  // namespace core
}  // namespace kelvo
