#include "SyncStateWatch.h"

#include <QApplication>
#include <QChildEvent>
#include <QEventLoop>
#include <QTimer>

#include "DataSynchronizer.h"
#include "TCData.h"
#include "VantorClientMain.h"
#include "Viewer.h"
#include "WebView.h"

SyncStateWatch::SyncStateWatch(VantorClientMain* controller) : _controller(controller)
{
    // The controller's new children, and every window shown.
    qApp->installEventFilter(this);
    // A window filed anew under a device's id on its arrival is adopted
    // after the controller's own handling.
    if (!connect(controller->provider(), SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)), this, SLOT(SLOT_adoptWindows()),
                 Qt::QueuedConnection))
        qWarning("SyncStateWatch: could not follow device arrivals");
    SLOT_adoptWindows();
}

// A window is a child of the controller from its first line on: it is
// adopted once the event loop runs again, when it has been built.
bool SyncStateWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _controller && event->type() == QEvent::ChildAdded)
        QTimer::singleShot(0, this, SLOT(SLOT_adoptWindows()));
    else if (event->type() == QEvent::Show && _loop)
        _loop->quit();
    return false;
}

VantorClientMain* SyncStateWatch::controller() const
{
    return qobject_cast<VantorClientMain*>(_controller.data());
}

void SyncStateWatch::SLOT_adoptWindows()
{
    VantorClientMain* const current = controller();
    if (!current)
        return;
    const auto windows = current->syncWindows();
    for (DataSynchronizer* window : windows) {
        if (!window || _adopted.contains(window))
            continue;
        _adopted.insert(window);
        connect(window, &QObject::destroyed, this, [this, window] { _adopted.remove(window); });
        // Queued: recorded after the window's own handling of the report.
        const bool made = connect(window,
                                  SIGNAL(SIGNAL_syncProcessStateChanged(quint64, VantorGlobals::SyncState::SyncProcessState)),
                                  this, SLOT(SLOT_stateChanged(quint64, VantorGlobals::SyncState::SyncProcessState)),
                                  Qt::QueuedConnection);
        if (!made)
            qWarning("SyncStateWatch: could not follow the states of a sync window");
    }
    if (_loop)
        _loop->quit();
}

// The page reports its state without a device id: the reporting window
// names the device, as the controller takes it.
void SyncStateWatch::SLOT_stateChanged(quint64 deviceId, VantorGlobals::SyncState::SyncProcessState state)
{
    if (auto* window = qobject_cast<DataSynchronizer*>(sender()))
        deviceId = window->syncDeviceID();
    _states[deviceId].append(state);
    emit SIGNAL_stateReported(deviceId, state);
    if (_loop)
        _loop->quit();
}

SyncStateWatch::State SyncStateWatch::waitFor(quint64 deviceId, const QList<State>& wanted, int timeoutMs)
{
    State found = VantorGlobals::SyncState::Idle;
    runUntil(
        [&] {
            for (State s : _states.value(deviceId))
                if (wanted.contains(s)) {
                    found = s;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

DataSynchronizer* SyncStateWatch::window(quint64 deviceId) const
{
    VantorClientMain* const current = controller();
    return current ? current->syncWindows().value(deviceId) : nullptr;
}

QWidget* SyncStateWatch::shownView(quint64 deviceId) const
{
    DataSynchronizer* made = window(deviceId);
    QWidget* view = made && made->window() ? made->window()->syncView() : nullptr;
    return view && view->isVisible() ? view : nullptr;
}

DataSynchronizer* SyncStateWatch::waitForShownWindow(quint64 deviceId, int timeoutMs)
{
    return runUntil([&] { return shownView(deviceId) != nullptr; }, timeoutMs) ? window(deviceId) : nullptr;
}

// Woken by every adoption and report; no polling.
bool SyncStateWatch::runUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(timeoutMs);
    QEventLoop* const outer = _loop;
    _loop = &loop;
    while (!done() && limit.isActive())
        loop.exec();
    _loop = outer;
    return done();
}
