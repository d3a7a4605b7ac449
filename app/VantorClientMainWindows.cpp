#include <QCoreApplication>

#include "Common.h"
#include "DataSynchronizer.h"
#include "Logger.h"
#include "NestedTurns.h"
#include "StoredSyncState.h"
#include "VantorClientMain.h"

using VantorLib::Common;
using VantorLib::Logger;
using namespace VantorGlobals::SyncState;

// The device table and the sync windows: which devices the application
// works with, and finding, reusing, re-keying, creating and deleting the
// window of each.

namespace {

const QString kDeviceListPage = QStringLiteral("ui/devicelist.html");

bool isAcceptedLinkType(const QString& type)
{
    static const QStringList accepted{QStringLiteral("UMS"), QStringLiteral("USB"), QStringLiteral("HID"),
                                      QStringLiteral("TCP"), QStringLiteral("CDC_ACM")};
    return accepted.contains(type);
}

// A CDC-ACM device is never restarted by idling.
bool restartsOnIdling(const QString& type)
{
    return type != QLatin1String("CDC_ACM") && isAcceptedLinkType(type);
}

bool isExcludedModel(const QString& model)
{
    return model.isEmpty() || model.toLower() == QLatin1String("kelvo pro");
}

bool isBusyState(int state)
{
    return state == SystemBusy || state == TCBusy || state == WaitForIdling;
}

QString settingsScript(int tab)
{
    return QStringLiteral("App.Common.showHideSettings(); showTabIndex(%1);").arg(tab);
}

}  // namespace

void VantorClientMain::SLOT_tcAppeared(VantorLib::TCData tcData)
{
    Logger::write(QStringLiteral("Device appeared. DeviceId: %1, name: %2, model: %3, type: %4")
                      .arg(tcData.deviceIdAsHexString(), tcData.name(), tcData.model(), tcData.type()));
    if (!isAcceptedLinkType(tcData.type()) || isExcludedModel(tcData.model()))
        return;
    if (_knownDevices.contains(tcData.deviceId()))
        return;
    _knownDevices.insert(tcData.deviceId(), tcData);
    SLOT_setProcessState(tcData.deviceId(), TCFound);
    SLOT_synchronize(&tcData);
}

// Only a device that was busy starts again; the device table is not consulted.
void VantorClientMain::SLOT_tcIdling(VantorLib::TCData tcData)
{
    Logger::write(QStringLiteral("Device idling. DeviceId: %1, name: %2, type: %3")
                      .arg(tcData.deviceIdAsHexString(), tcData.name(), tcData.type()));
    if (!isBusyState(StoredSyncState::read(tcData.deviceId())) || !restartsOnIdling(tcData.type()))
        return;
    SLOT_setProcessState(tcData.deviceId(), TCFound);
    SLOT_synchronize(&tcData);
}

// The device's window stays open as the window without a device; it
// overwrites the entry there, unless the window there syncs.
void VantorClientMain::SLOT_tcDisappeared(VantorLib::TCData tcData)
{
    const quint64 deviceId = tcData.deviceId();
    if (_knownDevices.remove(deviceId) > 0)
        SLOT_setProcessState(deviceId, Idle);
    if (deviceId != 0 && _syncWindows.contains(deviceId) && !holdsSyncingWindow(0))
        _syncWindows.insert(0, _syncWindows.take(deviceId));
}

// Battery reports are not shown.
void VantorClientMain::SLOT_tcBatteryStatus(VantorLib::TCData, int)
{
}

// The provider never announces a network device by itself.
void VantorClientMain::SLOT_Announce_Dorvik()
{
}

// Reuses the window without a device or the device's own window when it can
// show its page, else makes a new one; then starts it. A window that syncs
// is only shown: its sync goes on.
void VantorClientMain::SLOT_synchronize(VantorLib::TCData* ptrTCData)
{
    quint64 deviceId = 0;
    if (ptrTCData)
        deviceId = ptrTCData->deviceId();
    else if (!_knownDevices.isEmpty())
        deviceId = _knownDevices.constBegin().key();

    DataSynchronizer* window = reusableWindow(deviceId);
    if (window && window->isSyncing()) {
        window->showSyncDialog(TCFound);
        return;
    }
    if (window && !window->showSyncDialog(TCFound)) {
        deleteDataSync(deviceId);
        window = nullptr;
    }
    if (!window) {
        initVersionInformation();
        window = createDataSync(deviceId);
        initProxy();
        if (!window)
            return;
    }
    if (ptrTCData)
        window->SLOT_startSyncProcess(VantorLib::TCData(*ptrTCData));
    else
        window->SLOT_startSyncProcess();
}

// The window without a device is filed under the device id, overwriting the
// entry there (a window filed there before stays open, unfiled, until its
// page quits). A window that syncs keeps its entry and moves only to the key
// of its own device, so that it stays the window of the device it syncs.
DataSynchronizer* VantorClientMain::reusableWindow(quint64 deviceId)
{
    DataSynchronizer* withoutDevice = _syncWindows.value(0);
    if (withoutDevice && !holdsSyncingWindow(deviceId)
        && (!withoutDevice->isSyncing() || withoutDevice->syncDeviceID() == deviceId))
        _syncWindows.insert(deviceId, _syncWindows.take(0));
    return _syncWindows.value(deviceId);
}

bool VantorClientMain::holdsSyncingWindow(quint64 key) const
{
    DataSynchronizer* window = _syncWindows.value(key);
    return window && window->isSyncing();
}

// The asking window gets the first known device; the others are not announced.
void VantorClientMain::SLOT_reannounceTCs()
{
    auto* window = qobject_cast<DataSynchronizer*>(sender());
    if (!window || _knownDevices.isEmpty())
        return;
    window->SLOT_startSyncProcess(VantorLib::TCData(_knownDevices.constBegin().value()));
}

// A window's page has quit (or the controller is going): the window goes.
// It is found by its own entry, not by its device id: a window re-keyed to
// 0 still holds its device's id, and another window may be filed under it.
void VantorClientMain::SLOT_deleteDataSync(DataSynchronizer* syncToDelete)
{
    DataSynchronizer* window = syncToDelete ? syncToDelete : qobject_cast<DataSynchronizer*>(sender());
    if (!window)
        return;
    const quint64 deviceId = window->syncDeviceID();
    if (deviceId == _currentDeviceId) {
        _currentDeviceId = 0;
        _currentState = Idle;
    }
    disposeWindow(window);
    SLOT_setProcessState(deviceId, Idle);
    if (Common::getSettingsValue(QStringLiteral("closeaftersync")) == QLatin1String("true"))
        QCoreApplication::quit();
}

bool VantorClientMain::deleteDataSync(quint64 deviceId)
{
    try {
        disposeWindow(_syncWindows.value(deviceId));
    } catch (...) {
        Logger::write(QStringLiteral("Could not delete datasynchronizer."));
        return false;
    }
    return true;
}

// The one way a sync window goes: out of the table at once, deleted once
// control is back in the event loop, never beneath an event of its own
// (its page's script, a click in its quick dialog).
void VantorClientMain::disposeWindow(DataSynchronizer* window)
{
    if (!window)
        return;
    const QList<quint64> keys = _syncWindows.keys(window);
    for (quint64 key : keys)
        _syncWindows.remove(key);
    NestedTurns::deleteLater(window);
}

void VantorClientMain::SLOT_showSettings()
{
    showTab(0);
}

void VantorClientMain::SLOT_showAboutDialog()
{
    showTab(2);
}

// The settings panel at tab in the first window, else in a new window
// without a device that shows the device list.
void VantorClientMain::showTab(int tab)
{
    initProxy();
    if (!_syncWindows.isEmpty()) {
        _syncWindows.constBegin().value()->SLOT_runScript(settingsScript(tab));
        return;
    }
    DataSynchronizer* window = createDataSync(0);
    if (!window) {
        Logger::write(QStringLiteral(" ERROR: Could not create datasync."));
        return;
    }
    window->SLOT_showOfflineDialog(kDeviceListPage, QStringList(), QString(), settingsScript(tab));
}

// The current window shows itself again, whatever it answers; else a sync starts.
void VantorClientMain::SLOT_onClickOnDock()
{
    if (DataSynchronizer* window = currentSyncWindow()) {
        window->showSyncDialog(_currentState);
        return;
    }
    SLOT_synchronize();
}

// Any message of a later start means "show yourself": its text is not examined.
void VantorClientMain::SLOT_singleAppMessage(QString)
{
    SLOT_synchronize();
}
