#include "JsObject.h"

using namespace VantorGlobals::SyncState;

// Device events to the page and the network-attached device.

void JsObject::SLOT_tcAppeared(VantorLib::TCData)
{
    // Device log line and SIGNAL_tcAppeared: come with the device events.
}

void JsObject::SLOT_tcIdling(VantorLib::TCData)
{
    // Device log line and SIGNAL_tcIdling: come with the device events.
}

void JsObject::SLOT_tcBatteryStatus(VantorLib::TCData, int)
{
    // Device log line and SIGNAL_tcBatteryStatus: come with the device events.
}

void JsObject::SLOT_tcRerouted(VantorLib::TCData)
{
    // Device log line: comes with the device events.
}

void JsObject::SLOT_tcDisappeared(VantorLib::TCData)
{
    // Session variables, connection state and SIGNAL_tcDisappeared: come with the device events.
}

void JsObject::SLOT_Announce_Dorvik(QString)
{
    // The network device's page: comes with the device events.
}

void JsObject::SLOT_Removed_Dorvik()
{
    // SIGNAL_removedDorvik: comes with the device events.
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

bool JsObject::SLOT_isBonjourInstalled()
{
    // SIGNAL_installBonjour and the announced flag: come with the device events.
    return false;
}

// Service discovery comes with the system (Avahi): there is nothing to install.
void JsObject::SLOT_installBonjour()
{
}

bool JsObject::SLOT_releaseTCevents()
{
    // Dropping the page's device handlers: comes with the device events.
    return false;
}

void JsObject::SLOT_reannounceTCs()
{
    // SIGNAL_requestAvailableTCs: comes with the device events.
}

void JsObject::SLOT_readBatteryStatus()
{
    // SIGNAL_readBatteryStatus: comes with the device events.
}
