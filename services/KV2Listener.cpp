#include "KV2Listener.h"

#include "Common.h"
#include "Logger.h"
#include "MetaTypes.h"
#include "kelvo/battery_status.hpp"
#include "kelvo/session.hpp"
#include "kelvo/trace.hpp"

namespace VantorLib {

KV2Listener::KV2Listener(QObject* parent)
    : QObject(parent)
{
    registerMetaTypes();
    deviceattachlistner::instance()->add_subscriber(this);
    kelvo::set_trace_logger(this);
}

KV2Listener::~KV2Listener()
{
    // First, so that no trace line or attach event reaches a half-destroyed listener.
    kelvo::remove_trace_logger(this);
    deviceattachlistner::instance()->remove_subscriber(this);
    for (SessionGuard* guard : qAsConst(_sessions)) {
        if (guard->unmap())
            delete guard;
    }
}

// Several devices may wait for their first use side by side; the map mutex
// is taken only afterwards. A further link's report can come on its own
// thread after the device's last link went and its departure was reported:
// the session then has no link and is about to be deleted, so nothing is
// mapped or signalled. The last link is removed before that departure is
// delivered, and both sides look under the map mutex, so the two are ordered.
void KV2Listener::established(kelvo::session& session) noexcept
{
    Common::waitIfNewDevice(session.device_id());
    std::lock_guard<std::mutex> lock(_mapMutex);
    if (_sessions.contains(&session) || session.links() == 0)
        return;
    auto* guard = new SessionGuard(&session);
    guard->markMapped();
    _sessions.insert(&session, guard);
    emit SIGNAL_SessionEstablished(this, guard);
}

void KV2Listener::rerouted(kelvo::session& session) noexcept
{
    std::lock_guard<std::mutex> lock(_mapMutex);
    if (SessionGuard* guard = _sessions.value(&session))
        emit SIGNAL_SessionRerouted(guard);
}

// The library deletes the session as soon as this returns for its last
// link: from then on it is reached only through its (nullified) guard.
void KV2Listener::disconnected(kelvo::session& session) noexcept
{
    if (session.links() != 0)
        return;
    {
        std::lock_guard<std::mutex> lock(_mapMutex);
        SessionGuard* guard = _sessions.take(&session);
        if (!guard)
            return;
        guard->nullify();
        if (guard->unmap())
            delete guard;
    }
    emit SIGNAL_SessionDisappeared(session.device_id());
}

void KV2Listener::idling(kelvo::session& session) noexcept
{
    std::lock_guard<std::mutex> lock(_mapMutex);
    if (SessionGuard* guard = _sessions.value(&session))
        emit SIGNAL_SessionIdling(guard);
}

void KV2Listener::battery_status(kelvo::session& session, const kelvo::battery_status& status) noexcept
{
    std::lock_guard<std::mutex> lock(_mapMutex);
    if (SessionGuard* guard = _sessions.value(&session))
        emit SIGNAL_SessionBatteryStatus(guard, int(status));
}

// Runs under the library's trace mutex: it must not trace.
void KV2Listener::write(const std::string& line) noexcept
{
    try {
        if (Logger* log = Logger::instance())
            log->logPrint(QString::fromUtf8(line.data(), int(line.size())));
    } catch (...) {
        // A trace line that cannot be logged is dropped.
    }
}

void KV2Listener::dorvik_device_attached()
{
    emit SIGNAL_DorvikAttached();
}

void KV2Listener::dorvik_device_detached()
{
    emit SIGNAL_DorvikDetached();
}

void KV2Listener::forget(SessionGuard* guard)
{
    std::lock_guard<std::mutex> lock(_mapMutex);
    SessionPointer pointer = guard->getSessionPointer();
    if (_sessions.value(pointer.raw()) != guard)
        return;
    _sessions.remove(pointer.raw());
    guard->unmap();
}

}  // namespace VantorLib
