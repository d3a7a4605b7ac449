#include "kelvo/core/detach_listener.hpp"

#include "kelvo/core/engine.hpp"
#include "kelvo/core/session.hpp"

namespace kelvo {
namespace core {

detach_listener::detach_listener(kelvo::listener& l, std::mutex& m, std::condition_variable& c,
                                 bool& last, bool& released)
    : listener_(l), mutex_(m), condition_(c), last_(last), released_(released)
{
}

void detach_listener::process(drivers&, listeners& listeners, sessions& sessions)
{
    auto entry = listeners.find(&listener_);
    if (entry == listeners.end()) {
        // Nothing to remove (a second stop()): when no listener is left the
        // caller still joins the engine thread, which ends by itself.
        last_ = listeners.empty();
        release(mutex_, condition_, released_);
        return;
    }
    std::set<std::thread*> threads = std::move(entry->second);
    listeners.erase(entry);
    for (auto& device : sessions) {
        for (std::thread* thread : threads)
            device.second->events().erase(thread);
    }
    last_ = listeners.empty();
    if (last_)
        engine::stop_drivers();
    // The message is deleted before the disposer runs this: bind the
    // caller's objects, which live until the caller has been released.
    std::mutex& m = mutex_;
    std::condition_variable& c = condition_;
    bool& released = released_;
    std::function<void()> done = [&m, &c, &released] { release(m, c, released); };
    engine::dispose(threads, done, nullptr);
}

void detach_listener::release(std::mutex& m, std::condition_variable& c, bool& released)
{
    std::lock_guard<std::mutex> lock(m);
    released = true;
    c.notify_one();
}

}  // namespace core
}  // namespace kelvo
