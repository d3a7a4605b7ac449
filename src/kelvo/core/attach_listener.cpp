/*
 * Processes the message that enters a listener into the engine's listener table.
 */
#include "kelvo/core/attach_listener.hpp"

#include "kelvo/core/engine.hpp"
#include "kelvo/core/event_threads.hpp"
#include "kelvo/core/events.hpp"

namespace kelvo {
namespace core {

attach_listener::attach_listener(kelvo::listener& l) : listener_(l) {}

void attach_listener::process(drivers&, listeners& listeners, sessions& sessions)
{
    // emplace leaves the table unchanged when the listener is already in it, so a repeated attach
    // does nothing.
    auto entry = listeners.emplace(&listener_, std::set<std::thread*>());
    if (!entry.second)
        return;
    engine::instance().attach_attachment(listener_);
    // A size of 1 means this is the first listener, so the drivers start; otherwise one event
    // thread per session tells the new listener of each device, with zero delay.
    if (listeners.size() == 1) {
        engine::start_drivers();
        return;
    }
    for (auto& device : sessions)
        start_event_thread(*entry.first, device.second, initial_link_adopted, kelvo::millis(0));
}

}  // namespace core
}  // namespace kelvo
