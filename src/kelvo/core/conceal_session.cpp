/*
 * Takes a device's session out of the table and removes its event threads from every listener's
 * set. It then hands those threads, with the engine's share of the session, to the disposer.
 */
#include "kelvo/core/conceal_session.hpp"

#include <functional>
#include <memory>

#include "kelvo/core/engine.hpp"
#include "kelvo/core/session.hpp"

namespace kelvo {
namespace core {

conceal_session::conceal_session(unsigned long long device_id) : device_id_(device_id) {}

void conceal_session::process(drivers&, listeners& listeners, sessions& sessions)
{
    auto found = sessions.find(device_id_);
    // An id without a session changes nothing.
    if (found == sessions.end())
        return;
    session* s = found->second;
    sessions.erase(found);
    for (auto& entry : listeners) {
        for (std::thread* thread : s->events())
            entry.second.erase(thread);
    }
    std::shared_ptr<session> share = engine::instance().let_go(s);
    // Holding the share keeps the session alive until the job has signalled it.
    std::function<void()> keep_until_signalled = [share] {};
    engine::dispose(s->events(), keep_until_signalled, s);
}

}  // namespace core
}  // namespace kelvo
