#include <QDateTime>
#include <QMetaMethod>

#include "Common.h"
#include "DataSynchronizer.h"
#include "TrayIcon.h"
#include "VantorClientMain.h"

using VantorLib::Common;
using namespace VantorGlobals::SyncState;

// The sync states: the state each window reports, kept per device in the
// settings store ("<state>;<UTC time>" under the decimal device id, never
// for Idle or for the window without a device) and shown in the tray icon.

void VantorClientMain::SLOT_setProcessState(quint64 deviceId, SyncProcessState state)
{
    if (DataSynchronizer* window = reportingSyncWindow()) {
        deviceId = window->syncDeviceID();
        _currentDeviceId = deviceId;
        _currentState = state;
    }
    if (state != Idle && deviceId != 0)
        Common::setSettingsValue(QString::number(deviceId),
                                 QStringLiteral("%1;%2").arg(QString::number(int(state)),
                                                             QDateTime::currentDateTimeUtc().toString(Qt::ISODate)));
    if (_trayIcon)
        _trayIcon->setIconState(state != Idle ? state : (_knownDevices.isEmpty() ? Idle : TCFound));
}

// sender() is the object whose signal runs the current slot, also within
// the slots it calls directly, and it may be gone by then: only the state
// report itself names the reporting window.
DataSynchronizer* VantorClientMain::reportingSyncWindow() const
{
    static const int report = QMetaMethod::fromSignal(&DataSynchronizer::SIGNAL_syncProcessStateChanged).methodIndex();
    if (senderSignalIndex() != report)
        return nullptr;
    return qobject_cast<DataSynchronizer*>(sender());
}

void VantorClientMain::SLOT_showLastSyncState(SyncProcessState state)
{
    if (DataSynchronizer* window = currentSyncWindow())
        window->showSyncDialog(state);
}

DataSynchronizer* VantorClientMain::currentSyncWindow() const
{
    if (_syncWindows.isEmpty())
        return nullptr;
    if (DataSynchronizer* window = _syncWindows.value(_currentDeviceId))
        return window;
    if (_currentDeviceId != 0 && _currentState == SyncError)
        return _syncWindows.value(0);
    return nullptr;
}
