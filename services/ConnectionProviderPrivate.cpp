// The provider's life: start-up, the device table, the routing of requests,
// the removal of workers and the shut-down.
#include "ConnectionProviderPrivate.h"

#include <QDeadlineTimer>
#include <QThread>

#include "CheckedConnection.h"
#include "ConnectionProvider.h"
#include "KV2Listener.h"
#include "ListenerWrapper.h"
#include "Logger.h"
#include "MetaTypes.h"
#include "TCWorker.h"

namespace VantorLib {

namespace {

void logUnknownDevice(const QString& idText)
{
    Logger::write(QStringLiteral("Training computer not found with deviceId: ") + idText);
}

bool invoke(QObject* worker, const ConnectionProviderPrivate::WorkerCall& call)
{
    const auto& a = call.arguments;
    return QMetaObject::invokeMethod(worker, call.slot, Qt::QueuedConnection, a[0], a[1], a[2], a[3], a[4]);
}

void logNotInvoked(const char* slot, const QString& idText)
{
    Logger::write(QStringLiteral(" ERROR: Could not invoke ") + QLatin1String(slot)
                  + QStringLiteral(" for deviceId: ") + idText);
}

}  // namespace

ConnectionProviderPrivate::ConnectionProviderPrivate(ConnectionProvider* provider, const QString& offlineRoot,
                                                     int deviceReadDelay)
    : QObject(nullptr), _provider(provider), _deviceReadDelay(deviceReadDelay)
{
    registerMetaTypes();
    startOfflineWorker(offlineRoot);
    startListener();
}

// The listener is stopped only after every registered worker was detached
// from its device (the library deletes the sessions once it stops) and
// before any thread is waited for; the listener itself goes last. A worker
// thread that outlives the wait is left running: no worker reaches the
// listener once it has been detached or removed.
ConnectionProviderPrivate::~ConnectionProviderPrivate()
{
    QList<QThread*> ending = endDeviceWorkers();
    const Registration offline(_offlineWorker, _offlineThread);
    _offlineWorker = nullptr;
    disposeWhenFinished(offline);
    quitAfterQueuedRequests(offline);
    ending.append(offline.second);
    _listener->stop();
    waitForThreads(ending + takeRetiring());
    // Destroyed with this object's children: stops and deletes the listener.
    new ListenerWrapper(_listener, this);
}

void ConnectionProviderPrivate::startOfflineWorker(const QString& offlineRoot)
{
    _offlineWorker = new TCWorker(TCData(), nullptr, nullptr, nullptr, offlineRoot);
    _offlineThread = new QThread;
    _offlineWorker->moveToThread(_offlineThread);
    _offlineThread->start(QThread::InheritPriority);
    connectRows(_offlineWorker, _provider,
                {{SIGNAL(SIGNAL_offLineFileRead(QByteArray,VantorLib::CPStateFlags)),
                  SIGNAL(SIGNAL_offLineFileRead(QByteArray,VantorLib::CPStateFlags)), Qt::AutoConnection},
                 {SIGNAL(SIGNAL_offLineFileWrote(VantorLib::CPStateFlags)),
                  SIGNAL(SIGNAL_offLineFileWrote(VantorLib::CPStateFlags)), Qt::AutoConnection},
                 {SIGNAL(SIGNAL_offLineFileExists(VantorLib::CPStateFlags)),
                  SIGNAL(SIGNAL_offLineFileExists(VantorLib::CPStateFlags)), Qt::AutoConnection}});
}

void ConnectionProviderPrivate::startListener()
{
    _listener = new KV2Listener(nullptr);
    connectRows(_listener, this,
                {{SIGNAL(SIGNAL_SessionEstablished(VantorLib::KV2Listener*,VantorLib::SessionGuard*)),
                  SLOT(SLOT_AddTC(VantorLib::KV2Listener*,VantorLib::SessionGuard*)), Qt::DirectConnection},
                 {SIGNAL(SIGNAL_SessionRerouted(VantorLib::SessionGuard*)),
                  SLOT(SLOT_RerouteTC(VantorLib::SessionGuard*)), Qt::DirectConnection},
                 {SIGNAL(SIGNAL_SessionDisappeared(kelvo::uint64)), SLOT(SLOT_RemoveTC(kelvo::uint64)),
                  Qt::DirectConnection},
                 {SIGNAL(SIGNAL_DorvikAttached()), SLOT(SLOT_Announce_Dorvik()), Qt::AutoConnection},
                 {SIGNAL(SIGNAL_DorvikDetached()), SLOT(SLOT_Removed_Dorvik()), Qt::AutoConnection},
                 {SIGNAL(SIGNAL_SessionIdling(VantorLib::SessionGuard*)),
                  SLOT(SLOT_IdlingTC(VantorLib::SessionGuard*)), Qt::DirectConnection},
                 {SIGNAL(SIGNAL_SessionBatteryStatus(VantorLib::SessionGuard*,int)),
                  SLOT(SLOT_BatteryStatusTC(VantorLib::SessionGuard*,int)), Qt::DirectConnection}});
    _listener->start();
}

// The thread object moves to the provider's thread, whose event loop
// deletes it once it has ended: the thread that made it (a library thread,
// for an arrival) may have no event loop.
void ConnectionProviderPrivate::startWorker(const Registration& registration)
{
    registration.second->moveToThread(thread());
    registration.first->moveToThread(registration.second);
    _provider->makeConnections(registration.first);
    registration.second->start(QThread::InheritPriority);
}

ConnectionProviderPrivate::Registration ConnectionProviderPrivate::registered(quint64 deviceId) const
{
    std::lock_guard<std::mutex> lock(_tableMutex);
    return _devices.value(deviceId, Registration(nullptr, nullptr));
}

std::optional<TCData> ConnectionProviderPrivate::recordOf(quint64 deviceId) const
{
    std::lock_guard<std::mutex> lock(_tableMutex);
    const auto found = _devices.constFind(deviceId);
    if (found == _devices.constEnd())
        return std::nullopt;
    return found->first->getTCData();
}

// --- requests ---

void ConnectionProviderPrivate::route(quint64 deviceId, const QString& idText, const WorkerCall& call,
                                      const Answer& answer)
{
    bool known = false;
    bool posted = false;
    {
        std::lock_guard<std::mutex> lock(_tableMutex);
        const auto found = _devices.constFind(deviceId);
        known = found != _devices.constEnd();
        if (known)
            posted = invoke(found->first, call);
    }
    if (!known) {
        logUnknownDevice(idText);
        answer(TC_NOT_FOUND);
    } else if (!posted) {
        logNotInvoked(call.slot, idText);
        answer(GENERAL_ERROR);
    }
}

void ConnectionProviderPrivate::route(const TCData& data, const WorkerCall& call, const Answer& answer)
{
    route(data.deviceId(), data.deviceIdAsHexString(), call, answer);
}

void ConnectionProviderPrivate::routeOffline(const WorkerCall& call, const Answer& answer)
{
    if (!_offlineWorker) {
        Logger::write(QStringLiteral("No offlinestorage worker!"));
        answer(GENERAL_ERROR);
    } else if (!invoke(_offlineWorker, call)) {
        logNotInvoked(call.slot, QStringLiteral("offline storage"));
        answer(GENERAL_ERROR);
    }
}

void ConnectionProviderPrivate::cancel(const TCData& data, const Answer& answer)
{
    {
        std::lock_guard<std::mutex> calls(_directCallMutex);
        if (TCWorker* worker = registered(data.deviceId()).first) {
            worker->cancel();
            return;
        }
    }
    logUnknownDevice(data.deviceIdAsHexString());
    answer(TC_NOT_FOUND);
}

// --- removal ---

// The registration has left the table already.
void ConnectionProviderPrivate::retire(const Registration& registration)
{
    waitForDirectCalls();
    if (registration.second->isRunning())
        registration.first->cancel();
    disposeWhenFinished(registration);
    {
        std::lock_guard<std::mutex> lock(_tableMutex);
        _retiring.insert(registration.second);
    }
    quitAfterQueuedRequests(registration);
}

// A direct call that found the worker before it left the table ends first.
void ConnectionProviderPrivate::waitForDirectCalls()
{
    std::lock_guard<std::mutex> calls(_directCallMutex);
}

// SLOT_threadFinished comes first, so that the thread is no longer counted
// as retiring when its deletion is asked for.
void ConnectionProviderPrivate::disposeWhenFinished(const Registration& registration)
{
    QThread* const thread = registration.second;
    connectRows(thread, this, {{SIGNAL(finished()), SLOT(SLOT_threadFinished()), Qt::AutoConnection}});
    connectRows(thread, thread, {{SIGNAL(finished()), SLOT(deleteLater()), Qt::AutoConnection}});
    connectRows(thread, registration.first, {{SIGNAL(finished()), SLOT(deleteLater()), Qt::AutoConnection}});
}

// The quit is queued behind the requests already waiting for the worker,
// so each of them is answered (a departed device's with its lost link)
// before the thread ends.
void ConnectionProviderPrivate::quitAfterQueuedRequests(const Registration& registration)
{
    QThread* const thread = registration.second;
    if (!QMetaObject::invokeMethod(registration.first, [thread] { thread->quit(); }, Qt::QueuedConnection)) {
        Logger::write(QStringLiteral(" ERROR: Could not queue the end of a worker thread; ending it now."));
        thread->exit(0);
    }
}

void ConnectionProviderPrivate::setThreadEndLimit(int milliseconds)
{
    _threadEndLimit = milliseconds;
}

void ConnectionProviderPrivate::SLOT_threadFinished()
{
    std::lock_guard<std::mutex> lock(_tableMutex);
    _retiring.remove(static_cast<QThread*>(sender()));
}

// --- shut-down ---

// From here on no arrival registers a device; an arrival that registered
// one before is let finish by the listener's stop.
QList<QThread*> ConnectionProviderPrivate::endDeviceWorkers()
{
    QHash<quint64, Registration> taken;
    {
        std::lock_guard<std::mutex> lock(_tableMutex);
        _shuttingDown = true;
        taken.swap(_devices);
    }
    waitForDirectCalls();
    QList<QThread*> threads;
    for (const Registration& registration : qAsConst(taken)) {
        disposeWhenFinished(registration);
        registration.first->cleanup();
        quitAfterQueuedRequests(registration);
        threads.append(registration.second);
    }
    return threads;
}

QList<QThread*> ConnectionProviderPrivate::takeRetiring()
{
    std::lock_guard<std::mutex> lock(_tableMutex);
    const QList<QThread*> threads = _retiring.values();
    _retiring.clear();
    return threads;
}

// A worker deletes itself on its thread as the thread ends; the ended
// thread objects are deleted here. A thread that does not end in time is
// left alone (deleting it would end the process).
void ConnectionProviderPrivate::waitForThreads(const QList<QThread*>& threads) const
{
    QDeadlineTimer deadline(_threadEndLimit);
    for (QThread* thread : threads) {
        if (thread->wait(deadline))
            delete thread;
        else
            Logger::write(QStringLiteral(" ERROR: A worker thread did not end in time at shut-down."));
    }
}

}  // namespace VantorLib
