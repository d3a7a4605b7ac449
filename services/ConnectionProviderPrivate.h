#pragma once
#include <QGenericArgument>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "CPStateFlags.h"
#include "TCData.h"
#include "kelvo/integer_types.hpp"

class QThread;

namespace kelvo {
class device_info;
class exception;
class session;
}  // namespace kelvo

namespace VantorLib {

class ConnectionProvider;
class KV2Listener;
class SessionGuard;
class TCWorker;

// The working part of the ConnectionProvider: the device table (one worker
// and its thread per registered device), the offline-storage worker, the
// listener and the routing of requests to the workers.
//
// Threads: created and destroyed on the provider's thread. SLOT_AddTC,
// SLOT_RemoveTC, SLOT_IdlingTC, SLOT_BatteryStatusTC and SLOT_RerouteTC run
// directly on the device library's threads (the first, third and fourth
// under the listener's map mutex); the request functions on their caller's
// thread; SLOT_threadFinished on the provider's thread.
//
// Locks, outermost first: the listener's map mutex, a guard's mutex, the
// direct-call mutex, the table mutex, a guard's cancel mutex. The table
// mutex covers the device table, the threads of departed devices and the
// shut-down flag; under it only a lookup, an insertion (with the creation
// of the new worker and thread objects) or a removal happens, or a request
// is posted, and no signal is emitted. The direct-call mutex is held while
// a worker is called directly from another thread (cancel), and taken by
// every removal before the worker may be freed, so that no direct call can
// reach a freed worker.
//
// Ownership: the table owns its workers and threads; a removed device's
// worker is deleted on its own thread when that thread ends, the thread
// object on the provider's thread. Removal lets the worker answer every
// request already queued for it before its thread ends.
class ConnectionProviderPrivate : public QObject {
    Q_OBJECT
public:
    using Registration = QPair<VantorLib::TCWorker*, QThread*>;
    using Answer = std::function<void(VantorLib::CPStateFlags cause)>;

    // A worker slot called by name, with up to five arguments under their
    // meta-type names (Q_ARG).
    struct WorkerCall {
        const char* slot;
        std::array<QGenericArgument, 5> arguments;
    };

    // Starts the offline-storage worker (rooted at offlineRoot) and the
    // listener; deviceReadDelay is the pause in milliseconds after each
    // failed read of an arriving device's description.
    ConnectionProviderPrivate(VantorLib::ConnectionProvider* provider, const QString& offlineRoot,
                              int deviceReadDelay);
    // Refuses further arrivals, detaches every worker from its device
    // (waiting for a running operation), stops the listener, and waits,
    // bounded, for every worker thread to end.
    ~ConnectionProviderPrivate() override;

    // The registration of deviceId; two null pointers when there is none.
    Registration registered(quint64 deviceId) const;

    // Posts the call to the device's worker, queued. Otherwise answers at
    // once, on this thread: with TC_NOT_FOUND after the log line naming the
    // device by idText when it has no worker, with GENERAL_ERROR (logged)
    // when the worker does not take the call.
    void route(quint64 deviceId, const QString& idText, const WorkerCall& call, const Answer& answer);
    // The same, naming the device by its record's hexadecimal id.
    void route(const VantorLib::TCData& data, const WorkerCall& call, const Answer& answer);
    // Posts the call to the offline-storage worker, else answers GENERAL_ERROR.
    void routeOffline(const WorkerCall& call, const Answer& answer);
    // Cancels the device's running operation directly, on this thread;
    // answers TC_NOT_FOUND (logged) when the device has no worker.
    void cancel(const VantorLib::TCData& data, const Answer& answer);
    void createLocalTC(const QString& rootPath);
    // How long shut-down waits, in all, for the worker threads to end
    // (10 s); tests shorten it. Running operations have ended by then; what
    // remains are requests that fail at once and local file operations.
    void setThreadEndLimit(int milliseconds);

public slots:
    void SLOT_AddTC(VantorLib::KV2Listener* listener, VantorLib::SessionGuard* session);
    void SLOT_RerouteTC(VantorLib::SessionGuard* session);
    void SLOT_RemoveTC(kelvo::uint64 device_id);
    void SLOT_Announce_Dorvik();
    void SLOT_Removed_Dorvik();
    void SLOT_IdlingTC(VantorLib::SessionGuard* session);
    void SLOT_BatteryStatusTC(VantorLib::SessionGuard* session, int charge);

private slots:
    void SLOT_threadFinished();

signals:
    // Declared for the executable's interface; never emitted.
    void SIGNAL_InstallAPK(QString updateFile);

private:
    void startOfflineWorker(const QString& offlineRoot);
    void startListener();
    void startWorker(const Registration& registration);

    // Arrival.
    std::optional<VantorLib::CPStateFlag> readDescription(kelvo::session& session, kelvo::device_info& info);
    bool registerDevice(const VantorLib::TCData& record, VantorLib::KV2Listener* listener,
                        VantorLib::SessionGuard* guard);
    std::optional<VantorLib::TCData> recordOf(quint64 deviceId) const;

    // Removal and shut-down.
    void retire(const Registration& registration);
    void waitForDirectCalls();
    void disposeWhenFinished(const Registration& registration);
    void quitAfterQueuedRequests(const Registration& registration);
    QList<QThread*> endDeviceWorkers();
    QList<QThread*> takeRetiring();
    void waitForThreads(const QList<QThread*>& threads) const;

    VantorLib::ConnectionProvider* const _provider;
    VantorLib::KV2Listener* _listener = nullptr;
    QHash<quint64, Registration> _devices;
    VantorLib::TCWorker* _offlineWorker = nullptr;
    QThread* _offlineThread = nullptr;
    mutable std::mutex _tableMutex;

    const int _deviceReadDelay;
    int _threadEndLimit = 10000;
    std::mutex _directCallMutex;
    // Under the table mutex: threads of removed workers that have not ended.
    QSet<QThread*> _retiring;
    std::atomic<bool> _shuttingDown{false};
};

}  // namespace VantorLib
