#pragma once
#include <QMap>
#include <QObject>
#include <mutex>
#include <string>

#include "SessionGuard.h"
#include "deviceattachlistner.h"
#include "kelvo/integer_types.hpp"
#include "kelvo/listener.hpp"
#include "kelvo/trace_logger.hpp"

namespace VantorLib {

// The adapter between the device library and the Qt side: turns the
// library's session callbacks into signals that carry one SessionGuard per
// live session, writes the library's trace lines to the application log,
// and hears network-device attach events. One per process.
//
// Threads: the session callbacks run on library threads, several at once;
// write() on whatever thread traces; forget() on the provider's thread (a
// worker's clean-up at shut-down). The map mutex (not recursive) serialises
// every access to the session map and every signal the callbacks emit:
// arrivals, idle and battery events are signalled while it is held, so a
// directly connected slot runs under it and must not call back into the
// listener. Lock order: map mutex, then a guard's mutex.
//
// Ownership: the map refers to the guards. A guard belongs to the device
// worker that took it; one that no worker took, or whose worker ended while
// it was still mapped, is freed here when its device goes (or with the
// listener). Callbacks let no exception escape. The listener must be
// stopped before it is destroyed.
class KV2Listener : public QObject,
                    public kelvo::listener,
                    public kelvo::trace_logger,
                    public deviceattachlistner::deviceattach_subscriber {
    Q_OBJECT
public:
    // Subscribes to the attach publisher and becomes the library's trace sink.
    explicit KV2Listener(QObject* parent);
    ~KV2Listener() override;

    void established(kelvo::session& session) noexcept override;
    void rerouted(kelvo::session& session) noexcept override;
    void disconnected(kelvo::session& session) noexcept override;
    void idling(kelvo::session& session) noexcept override;
    void battery_status(kelvo::session& session, const kelvo::battery_status& status) noexcept override;

    // Hands the trace line unchanged to the application log.
    void write(const std::string& line) noexcept override;

    void dorvik_device_attached() override;
    void dorvik_device_detached() override;

    // Drops the map entry of the guard's session (none once it is
    // nullified); the caller keeps the guard.
    void forget(VantorLib::SessionGuard* guard);

signals:
    void SIGNAL_SessionEstablished(VantorLib::KV2Listener* listener, VantorLib::SessionGuard* session);
    void SIGNAL_SessionRerouted(VantorLib::SessionGuard* session);
    void SIGNAL_SessionDisappeared(kelvo::uint64 device_id);
    void SIGNAL_DorvikAttached();
    void SIGNAL_DorvikDetached();
    void SIGNAL_SessionIdling(VantorLib::SessionGuard* session);
    void SIGNAL_SessionBatteryStatus(VantorLib::SessionGuard* session, int charge);

private:
    std::mutex _mapMutex;
    QMap<kelvo::session*, SessionGuard*> _sessions;
};

}  // namespace VantorLib
