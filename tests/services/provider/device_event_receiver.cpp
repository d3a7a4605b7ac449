#include "services/provider/device_event_receiver.h"

#include <QElapsedTimer>
#include <QTimer>

bool DeviceEventReceiver::listenTo(QObject* provider)
{
    return connect(provider, SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)), this,
                   SLOT(SLOT_tcAppeared(VantorLib::TCData)))
           && connect(provider, SIGNAL(SIGNAL_TCIdling(VantorLib::TCData)), this,
                      SLOT(SLOT_tcIdling(VantorLib::TCData)))
           && connect(provider, SIGNAL(SIGNAL_TCBatteryStatus(VantorLib::TCData,int)), this,
                      SLOT(SLOT_tcBatteryStatus(VantorLib::TCData,int)))
           && connect(provider, SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)), this,
                      SLOT(SLOT_tcDisappeared(VantorLib::TCData)));
}

bool DeviceEventReceiver::waitFor(int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (events.size() < count) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        QEventLoop loop;
        QTimer::singleShot(int(left), &loop, SLOT(quit()));
        _loop = &loop;
        loop.exec();
        _loop = nullptr;
    }
    return true;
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
    events.append({name, data, charge, QThread::currentThread()});
    if (_loop)
        _loop->quit();
}
