/*
 * Looks up the id's session, then calls deliver with it, or unknown without one.
 */
#include "kelvo/core/device_message.hpp"

namespace kelvo {
namespace core {

void device_message::process(drivers&, listeners& listeners, sessions& sessions)
{
    auto found = sessions.find(device_id_);
    if (found == sessions.end())
        unknown();
    else
        deliver(listeners, found->second);
}

}  // namespace core
}  // namespace kelvo
