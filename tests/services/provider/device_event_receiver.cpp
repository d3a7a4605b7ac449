/*
 * Records a device provider's four events for tests. listenTo connects them by their SIGNAL and
 * SLOT name strings, so a signature mismatch shows only at run time, as a false return. Because of
 * the &&, connecting stops at the first failure and keeps the connections already made. Each slot
 * hands a fixed name to keep, which stores the record, the charge (-1 when the event has none) and
 * the thread the slot ran on, then emits SIGNAL_kept so a test can wait for it.
 */
#include "services/provider/device_event_receiver.h"

bool DeviceEventReceiver::listenTo(QObject* provider)
{
    // The connections are automatic, so when the provider emits from another thread, the slots run
    // through this object's event loop.
    return connect(provider, SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)), this,
                   SLOT(SLOT_tcAppeared(VantorLib::TCData)))
           && connect(provider, SIGNAL(SIGNAL_TCIdling(VantorLib::TCData)), this,
                      SLOT(SLOT_tcIdling(VantorLib::TCData)))
           && connect(provider, SIGNAL(SIGNAL_TCBatteryStatus(VantorLib::TCData,int)), this,
                      SLOT(SLOT_tcBatteryStatus(VantorLib::TCData,int)))
           && connect(provider, SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)), this,
                      SLOT(SLOT_tcDisappeared(VantorLib::TCData)));
}

void DeviceEventReceiver::SLOT_tcAppeared(VantorLib::TCData data)
{
    keep(QStringLiteral("appeared"), data);
}

void DeviceEventReceiver::SLOT_tcIdling(VantorLib::TCData data)
{
    keep(QStringLiteral("idling"), data);
}

void DeviceEventReceiver::SLOT_tcBatteryStatus(VantorLib::TCData data, int charge)
{
    keep(QStringLiteral("battery"), data, charge);
}

void DeviceEventReceiver::SLOT_tcDisappeared(VantorLib::TCData data)
{
    keep(QStringLiteral("disappeared"), data);
}

void DeviceEventReceiver::keep(const QString& name, const VantorLib::TCData& data, int charge)
{
    // The thread is kept so that a test can check where the event was delivered.
    events.append({name, data, charge, QThread::currentThread()});
    // Emitted after the append, so a waiting test already finds the event in the list.
    emit SIGNAL_kept();
}
