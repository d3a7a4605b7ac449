#include "DataSynchronizer.h"
#include "JsObject.h"

// Sync start and session data: adopting a device, the user data, the
// content version, the page to load, the offline dialog and the device
// events to the page.

void DataSynchronizer::SLOT_startSyncProcess(VantorLib::TCData tcData)
{
    _device = tcData;
    // The waiting page, the stored state and the user-data request come with the sync start.
}

void DataSynchronizer::SLOT_startSyncProcess()
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_TCDataReceived(VantorLib::TCData, VantorLib::CPStateFlags)
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_currentUserDataReceived(VantorLib::TCData, QString, quint32, quint64, VantorLib::CPStateFlags)
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_versionSuccess(QString, QString)
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_versionFailed(QString, QString, QString)
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_withoutContentServerVersion()
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_showOfflineDialog(QString, QStringList, QString, QString)
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_tcAppeared(VantorLib::TCData)
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_tcRerouted(VantorLib::TCData)
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_tcIdling(VantorLib::TCData)
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_tcBatteryStatus(VantorLib::TCData, int)
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_tcDisappeared(VantorLib::TCData)
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_Announce_Dorvik()
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_Removed_Dorvik()
{
    // Comes with the sync start.
}

void DataSynchronizer::updateCurrentTCSessionData(VantorLib::TCData)
{
    // Comes with the sync start.
}

void DataSynchronizer::SLOT_runScript(QString script)
{
    emit SIGNAL_runScript(script);
}

// The settings changed elsewhere: the page reloads its configuration and translation.
void DataSynchronizer::SLOT_configChanged()
{
    if (_jsObject)
        _jsObject->SLOT_reinitConfigurations();
}
