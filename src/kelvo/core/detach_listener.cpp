#include "kelvo/core/detach_listener.hpp"

#include "kelvo/core/detach_waiter.hpp"
#include "kelvo/core/engine.hpp"
#include "kelvo/core/session.hpp"

namespace kelvo {
namespace core {

detach_listener::detach_listener(kelvo::listener& l, detach_waiter& waiter) : listener_(l), waiter_(waiter) {}

void detach_listener::process(drivers&, listeners& listeners, sessions& sessions)
{
    auto entry = listeners.find(&listener_);
    if (entry == listeners.end()) {
        // Nothing to remove (a second stop()): when no listener is left the
        // caller still joins the engine thread, which ends by itself.
        waiter_.settle(listeners.empty(), nullptr);
        waiter_.release();
        return;
    }
    std::set<std::thread*> threads = std::move(entry->second);
    listeners.erase(entry);
    for (auto& device : sessions) {
        for (std::thread* thread : threads)
            device.second->events().erase(thread);
    }
    bool const last = listeners.empty();
    waiter_.settle(last, engine::instance().detach_attachment(listener_));
    if (last)
        engine::stop_drivers();
    std::function<void()> done = waiter_.releaser();
    engine::dispose(threads, done, nullptr);
}

}  // namespace core
}  // namespace kelvo
