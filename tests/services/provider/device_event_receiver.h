#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include "TCData.h"

// The executable's side of the provider's device events: connected by name
// (automatic connections), it keeps each event with the thread it ran on.
class DeviceEventReceiver : public QObject {
    Q_OBJECT
public:
    struct Event {
        QString name;
        VantorLib::TCData record;
        int charge;
        QThread* thread;
    };

    // Connects the four device events of provider; false when any fails.
    bool listenTo(QObject* provider);

    QList<Event> events;

public slots:
    void SLOT_tcAppeared(VantorLib::TCData data);
    void SLOT_tcIdling(VantorLib::TCData data);
    void SLOT_tcBatteryStatus(VantorLib::TCData data, int charge);
    void SLOT_tcDisappeared(VantorLib::TCData data);

signals:
    // After each kept event.
    void SIGNAL_kept();

private:
    void keep(const QString& name, const VantorLib::TCData& data, int charge = -1);
};
