#pragma once
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

#include "kelvo/core/attachment.hpp"
#include "kelvo/core/engine.hpp"
#include "kelvo/core/message.hpp"
#include "kelvo/core/session.hpp"

namespace kelvo {
namespace core {

// Engine thread: starts, for one listener of the table, an event thread
// running `event(attachment, session, args...)` with its own copies of the
// arguments and of the shares of the listener and the session, and records
// the thread in the listener's thread set and in the session's event set.
// The thread lets go of the session before it ends.
template <class Event, class... Args>
void start_event_thread(listeners::value_type& entry, session* s, Event event, Args... args)
{
    engine& e = engine::instance();
    std::shared_ptr<attachment> to = e.attachment_of(entry.first);
    std::shared_ptr<session> shared = e.shared(s);
    attachment::thread_started();
    auto* thread = new std::thread([to, shared, event, bound = std::make_tuple(std::move(args)...)]() mutable {
        std::apply([&](auto&... copies) { event(*to, shared, copies...); }, bound);
        shared.reset();
        attachment::thread_ended();
    });
    entry.second.insert(thread);
    s->events().insert(thread);
}

// The same for every attached listener, in the order of the table.
template <class Event, class... Args>
void start_event_threads(listeners& all, session* s, Event event, Args... args)
{
    for (auto& entry : all)
        start_event_thread(entry, s, event, args...);
}

}  // namespace core
}  // namespace kelvo
