#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

#include "VantorGlobals.h"

class DataSynchronizer;
class QEventLoop;
class QWidget;
class VantorClientMain;

// Follows the sync states that the sync windows of an application
// controller report (the states the controller stores and shows in the
// tray), window by window as the controller makes them, and the showing
// of their windows. GUI thread only.
class SyncStateWatch : public QObject {
    Q_OBJECT
public:
    using State = VantorGlobals::SyncState::SyncProcessState;

    explicit SyncStateWatch(VantorClientMain* controller);

    // Every state reported for deviceId, in order.
    QList<State> states(quint64 deviceId) const { return _states.value(deviceId); }
    // Runs the event loop until deviceId has reported one of wanted since
    // the last forget(), at most timeoutMs; the state reported, or Idle on
    // time-out.
    State waitFor(quint64 deviceId, const QList<State>& wanted, int timeoutMs);
    void forget(quint64 deviceId) { _states.remove(deviceId); }
    // The sync window of deviceId, once it is made; null before.
    DataSynchronizer* window(quint64 deviceId) const;
    // The web view in which deviceId's sync window shows its page, while
    // it is shown; null otherwise.
    QWidget* shownView(quint64 deviceId) const;
    // Runs the event loop until deviceId has a sync window and it is
    // shown, at most timeoutMs; null when it was not.
    DataSynchronizer* waitForShownWindow(quint64 deviceId, int timeoutMs);

signals:
    // After the window's own handling of the report has returned.
    void SIGNAL_stateReported(quint64 deviceId, VantorGlobals::SyncState::SyncProcessState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void SLOT_stateChanged(quint64 deviceId, VantorGlobals::SyncState::SyncProcessState state);
    void SLOT_adoptWindows();

private:
    bool runUntil(const std::function<bool()>& done, int timeoutMs);

    // The controller while it is one: null once its destruction has begun
    // (its events still reach the filter then).
    VantorClientMain* controller() const;

    QPointer<QObject> _controller;
    QSet<DataSynchronizer*> _adopted;
    QHash<quint64, QList<State>> _states;
    QEventLoop* _loop = nullptr;
};
