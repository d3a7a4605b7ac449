#include "Common.h"
#include "ContentServer.h"
#include "DataSynchronizer.h"
#include "JsObject.h"
#include "Logger.h"
#include "StoredSyncState.h"

using VantorLib::Common;
using VantorLib::Logger;

// Sync start and session data: adopting a device, the user data, the
// content version, the page to load, the offline dialog and the device
// events to the page.

namespace {

const QString kContentBaseUrl = QStringLiteral("contentbaseurl");

}  // namespace

// The window belongs to the device from here on, whatever follows. A device
// the page waits for is only announced back to the page; a device whose
// sync or firmware update is still under way is not started again.
void DataSynchronizer::SLOT_startSyncProcess(VantorLib::TCData tcData)
{
    _device = tcData;
    const int storedState = StoredSyncState::read(_device.deviceId());
    if (!_jsObject)
        return;
    const QString deviceIdHex = _device.deviceIdAsHexString();
    if (_jsObject->SLOT_dontAutosyncDevice() == deviceIdHex) {
        updateCurrentTCSessionData(_device);
        _jsObject->SLOT_continueWithDevice(deviceIdHex, VantorLib::OK);
        return;
    }
    if (StoredSyncState::isRunning(storedState))
        return;
    emit SIGNAL_getCurrentUserData(_device);
}

// Without a device: the content version and the page, nothing else.
void DataSynchronizer::SLOT_startSyncProcess()
{
    runVersionStep();
}

// The answer to a page's request for a device reaches every window: only
// the window without a device and the device's own window adopt it.
void DataSynchronizer::SLOT_TCDataReceived(VantorLib::TCData tcData, VantorLib::CPStateFlags)
{
    if (!acceptsEventOf(tcData))
        return;
    SLOT_startSyncProcess(tcData);
}

// Compared exactly: the window without a device takes only device 0's answer.
void DataSynchronizer::SLOT_currentUserDataReceived(VantorLib::TCData tcData, QString userPath, quint32 userId,
                                                    quint64 masterId, VantorLib::CPStateFlags status)
{
    if (!isOwnDevice(tcData))
        return;
    if (status.testFlag(VantorLib::OK))
        Logger::write(QStringLiteral("Userdata get ok."));
    else
        Logger::write(QStringLiteral("Could not get userdata from device. Please try again by unpluggin and "
                                     "plugging the Kelvo Device."));
    if (!_jsObject)
        return;
    _jsObject->SLOT_saveVariable(QStringLiteral("currentuserdir"), userPath);
    _jsObject->SLOT_saveVariable(QStringLiteral("currentuserid"), QString::number(userId));
    _jsObject->SLOT_saveVariable(QStringLiteral("currentmasterid"), QString::number(masterId));
    updateCurrentTCSessionData(tcData);
    _jsObject->SLOT_tcAppeared(tcData);
    runVersionStep();
}

void DataSynchronizer::runVersionStep()
{
    if (!Common::getSettingsValue(kContentBaseUrl).isEmpty() && _contentServer)
        _contentServer->SLOT_Version();
    else
        SLOT_withoutContentServerVersion();
}

void DataSynchronizer::SLOT_versionSuccess(QString version, QString path)
{
    Common::setSettingsValue(QStringLiteral("contentversion"), version);
    Common::setSettingsValue(QStringLiteral("contenturl"), Common::getSettingsValue(kContentBaseUrl) + path);
    Logger::write(QStringLiteral("ContentServer version: ")
                  + Common::getSettingsValue(QStringLiteral("contentversion")));
    Logger::write(QStringLiteral("ContentServer path: ") + path);
    SLOT_withoutContentServerVersion();
}

void DataSynchronizer::SLOT_versionFailed(QString, QString errorFlags, QString)
{
    Logger::write(QStringLiteral("Failed to get ContentServer version. Error: ") + errorFlags);
    SLOT_showOfflineDialog(QStringLiteral("ui/progress.html"), QStringList(), QString(),
                           QStringLiteral("smain.errorCase();"));
}

// The page choice: the network device's page, or the sync page.
void DataSynchronizer::SLOT_withoutContentServerVersion()
{
    if (!_jsObject)
        return;
    if (_jsObject->SLOT_getVariable(QStringLiteral("tcfullmodel")) == _jsObject->networkDeviceModel())
        _jsObject->SLOT_Announce_Dorvik(__startHtmlFile);
    else
        _jsObject->SLOT_startByLoading(__startHtmlFile);
}

// The built-in start page, showing the dialog page htmlFileName.
void DataSynchronizer::SLOT_showOfflineDialog(QString htmlFileName, QStringList contentIds, QString dialogButtons,
                                              QString executeScript)
{
    if (!_jsObject)
        return;
    const QString startAddress = QStringLiteral("%1/%2").arg(__offlineProtocol, _offlineFolder)
                                 + QLatin1Char('/') + __startHtmlFile;
    _jsObject->SLOT_startByLoading(startAddress, htmlFileName, contentIds, dialogButtons, executeScript);
}

bool DataSynchronizer::acceptsEventOf(const VantorLib::TCData& tcData) const
{
    return _device.deviceId() == 0 || isOwnDevice(tcData);
}

void DataSynchronizer::SLOT_tcAppeared(VantorLib::TCData tcData)
{
    if (acceptsEventOf(tcData))
        emit SIGNAL_tcAppeared(tcData);
}

// The provider raises no reroute event.
void DataSynchronizer::SLOT_tcRerouted(VantorLib::TCData tcData)
{
    if (acceptsEventOf(tcData))
        emit SIGNAL_tcRerouted(tcData);
}

void DataSynchronizer::SLOT_tcIdling(VantorLib::TCData tcData)
{
    if (acceptsEventOf(tcData))
        emit SIGNAL_tcIdling(tcData);
}

void DataSynchronizer::SLOT_tcBatteryStatus(VantorLib::TCData tcData, int charge)
{
    if (acceptsEventOf(tcData))
        emit SIGNAL_tcBatteryStatus(tcData, charge);
}

// A firmware download in progress ends with the lost connection first.
void DataSynchronizer::SLOT_tcDisappeared(VantorLib::TCData tcData)
{
    if (!acceptsEventOf(tcData))
        return;
    if (_jsObject)
        _jsObject->SLOT_cancelFWDownload(VantorLib::TC_CONNECTION_LOST);
    emit SIGNAL_tcDisappeared(tcData);
}

// Not while the page waits for a device; the provider raises no announcement.
void DataSynchronizer::SLOT_Announce_Dorvik()
{
    if (!_jsObject || !_jsObject->SLOT_dontAutosyncDevice().isEmpty())
        return;
    _jsObject->SLOT_saveVariable(QStringLiteral("tcfullmodel"), _jsObject->networkDeviceModel());
    runVersionStep();
}

// The provider raises no withdrawal.
void DataSynchronizer::SLOT_Removed_Dorvik()
{
    if (_jsObject)
        _jsObject->SLOT_Removed_Dorvik();
}

// The device facts the page reads, in this order.
void DataSynchronizer::updateCurrentTCSessionData(VantorLib::TCData tcData)
{
    if (!_jsObject)
        return;
    const QList<QPair<QString, QString>> facts{
        {QStringLiteral("tcmodel"), QString(tcData.model()).remove(QLatin1Char(' '))},
        {QStringLiteral("tcfullmodel"), tcData.model()},
        {QStringLiteral("tcdeviceid"), tcData.deviceIdAsHexString()},
        {QStringLiteral("tcbootloader"), tcData.bootloader()},
        {QStringLiteral("tcfirmware"), tcData.firmware()},
        {QStringLiteral("tctype"), tcData.type()},
        {QStringLiteral("tccolor"), tcData.color()},
        {QStringLiteral("tcdesign"), tcData.design()},
        {QStringLiteral("tcstatus"), Common::stringFromStateFlags(VantorLib::CPStateFlags(tcData.tcState()))},
    };
    for (const auto& fact : facts)
        _jsObject->SLOT_saveVariable(fact.first, fact.second);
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
