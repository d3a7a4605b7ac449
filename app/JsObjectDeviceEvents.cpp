#include "JsObject.h"
#include "Logger.h"

using VantorLib::Logger;
using namespace VantorGlobals::SyncState;

// Device events to the page and the network-attached device.

namespace {

// The page's name of a device: its model without spaces, "generic" when
// nothing is left.
QString pageName(const VantorLib::TCData& tcData)
{
    const QString name = QString(tcData.model()).remove(QLatin1Char(' '));
    return name.isEmpty() ? QStringLiteral("generic") : name;
}

QString decimalId(const VantorLib::TCData& tcData)
{
    return QString::number(tcData.deviceId());
}

}  // namespace

void JsObject::logDevice(const QString& title, const VantorLib::TCData& tcData, const QString& tail) const
{
    Logger::write(title
                  + QStringLiteral("DeviceId: %1, hex: %2, model: %3, name: %4, firmware: %5, bootloader: %6, "
                                   "color: %7, design: %8, type: %9")
                        .arg(decimalId(tcData), tcData.deviceIdAsHexString(), tcData.model(), tcData.name(),
                             tcData.firmware(), tcData.bootloader(), tcData.color(), tcData.design(), tcData.type())
                  + tail);
}

void JsObject::SLOT_tcAppeared(VantorLib::TCData tcData)
{
    logDevice(QStringLiteral("Device appeared: "), tcData);
    emit SIGNAL_tcAppeared(decimalId(tcData), tcData.deviceIdAsHexString(), pageName(tcData));
}

void JsObject::SLOT_tcIdling(VantorLib::TCData tcData)
{
    logDevice(QStringLiteral("Device idling: "), tcData);
    emit SIGNAL_tcIdling(decimalId(tcData), tcData.deviceIdAsHexString(), pageName(tcData));
}

void JsObject::SLOT_tcBatteryStatus(VantorLib::TCData tcData, int charge)
{
    logDevice(QStringLiteral("Device battery status: "), tcData,
              QStringLiteral(", battery status: ") + QString::number(charge));
    emit SIGNAL_tcBatteryStatus(decimalId(tcData), tcData.deviceIdAsHexString(), pageName(tcData), charge);
}

// Logged only: the page has no reroute event.
void JsObject::SLOT_tcRerouted(VantorLib::TCData tcData)
{
    logDevice(QStringLiteral("Device rerouted: "), tcData);
}

// The window's own device takes its facts with it, unless the page waits
// for it to come back.
void JsObject::SLOT_tcDisappeared(VantorLib::TCData tcData)
{
    logDevice(QStringLiteral("Device disappeared: "), tcData);
    _connectionState = DorvikRemoved;
    const QString deviceIdHex = tcData.deviceIdAsHexString();
    const QString awaited = SLOT_dontAutosyncDevice();
    if (deviceIdHex == SLOT_getVariable(QStringLiteral("tcdeviceid")) && deviceIdHex != awaited)
        clearDeviceVariables();
    else if (deviceIdHex == awaited)
        Logger::write(QStringLiteral("Waiting for ") + awaited + QStringLiteral(" to come back.."));
    emit SIGNAL_tcDisappeared(decimalId(tcData), deviceIdHex, pageName(tcData));
}

void JsObject::clearDeviceVariables()
{
    static const QStringList deviceVariables{
        QStringLiteral("currentuserdir"), QStringLiteral("currentuserid"), QStringLiteral("currentmasterid"),
        QStringLiteral("tcmodel"),        QStringLiteral("tcfullmodel"),   QStringLiteral("tcdeviceid"),
        QStringLiteral("tcdbdeviceid"),   QStringLiteral("tcbootloader"),  QStringLiteral("tcfirmware"),
        QStringLiteral("tctype"),         QStringLiteral("tccolor"),       QStringLiteral("tcdesign"),
        QStringLiteral("tcstatus")};
    for (const QString& variable : deviceVariables)
        SLOT_saveVariable(variable, QString());
}

// The page of the network-attached device: the device list, told that it is there.
void JsObject::SLOT_Announce_Dorvik(QString htmlFile)
{
    _dorvikAnnounced = true;
    _connectionState = DorvikConnected;
    _dialogState = DeviceListDialog;
    SLOT_startByLoading(htmlFile);
    emit SIGNAL_announceDorvik();
}

// The connection state and the announced flag stay as they are.
void JsObject::SLOT_Removed_Dorvik()
{
    emit SIGNAL_removedDorvik();
}

bool JsObject::SLOT_isDorvikConnected()
{
    return _connectionState == DorvikConnected;
}

// Nothing calls it.
void JsObject::setConnectionState(ConnectionState state)
{
    _connectionState = state;
}

// A network-device model that was never announced asks the page to offer
// the service-discovery software.
bool JsObject::SLOT_isBonjourInstalled()
{
    if (!_dorvikAnnounced && SLOT_getVariable(QStringLiteral("tcfullmodel")) == _dorvikModel)
        emit SIGNAL_installBonjour();
    return _dorvikAnnounced;
}

// Service discovery comes with the system (Avahi): there is nothing to install.
void JsObject::SLOT_installBonjour()
{
}

// Drops every receiver of the page's device signals, so that a page run
// that starts again never holds two handlers for one signal.
bool JsObject::SLOT_releaseTCevents()
{
    disconnectPageHandlers({SIGNAL(SIGNAL_tcAppeared(QString,QString,QString)),
                            SIGNAL(SIGNAL_tcDisappeared(QString,QString,QString)),
                            SIGNAL(SIGNAL_tcIdling(QString,QString,QString)),
                            SIGNAL(SIGNAL_tcBatteryStatus(QString,QString,QString,int)),
                            SIGNAL(SIGNAL_announceDorvik()), SIGNAL(SIGNAL_removedDorvik()),
                            SIGNAL(SIGNAL_installBonjour())});
    return true;
}

void JsObject::SLOT_reannounceTCs()
{
    emit SIGNAL_requestAvailableTCs();
}

void JsObject::SLOT_readBatteryStatus()
{
    emit SIGNAL_readBatteryStatus();
}
