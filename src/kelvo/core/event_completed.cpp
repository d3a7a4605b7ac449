#include "kelvo/core/event_completed.hpp"

#include "kelvo/core/attachment.hpp"
#include "kelvo/core/engine.hpp"
#include "kelvo/core/session.hpp"

namespace kelvo {
namespace core {

event_completed::event_completed(std::thread::id const& thread, attachment& to, std::shared_ptr<session> const& s)
    : thread_(thread),
      attachment_(to.shared_from_this()),
      device_id_(s->device_id()),
      session_(s.get()),
      session_alive_(s)
{
}

// Only the engine thread makes sessions, so a session that is alive as this
// runs cannot share its address with the one in the table unless it is that one.
bool event_completed::still_owned(sessions const& sessions) const
{
    if (!engine::instance().is_attached(*attachment_) || session_alive_.expired())
        return false;
    auto const found = sessions.find(device_id_);
    return found != sessions.end() && found->second == session_;
}

void event_completed::process(drivers&, listeners& listeners, sessions& sessions)
{
    auto const entry = listeners.find(&attachment_->listener());
    if (entry == listeners.end() || !still_owned(sessions))
        return;
    std::set<std::thread*>& threads = entry->second;
    for (std::thread* thread : threads) {
        if (thread->get_id() != thread_)
            continue;
        threads.erase(thread);
        sessions.at(device_id_)->events().erase(thread);
        thread->join();
        delete thread;
        return;
    }
}

}  // namespace core
}  // namespace kelvo
