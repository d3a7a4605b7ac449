#include "kelvo/core/event_completed.hpp"

#include "kelvo/core/session.hpp"

namespace kelvo {
namespace core {

event_completed::event_completed(std::thread::id const& thread) : thread_(thread) {}

void event_completed::process(drivers&, listeners& listeners, sessions& sessions)
{
    for (auto& entry : listeners) {
        for (std::thread* thread : entry.second) {
            if (thread->get_id() != thread_)
                continue;
            entry.second.erase(thread);
            for (auto& device : sessions) {
                if (device.second->events().erase(thread) != 0)
                    break;
            }
            thread->join();
            delete thread;
            return;
        }
    }
}

}  // namespace core
}  // namespace kelvo
