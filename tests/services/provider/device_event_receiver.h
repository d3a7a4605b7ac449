#pragma once
#include <QEventLoop>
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
    // Runs the event loop until count events have been kept, at most
    // timeoutMs; true when they have.
    bool waitFor(int count, int timeoutMs = 5000);

    QList<Event> events;

public slots:
    void SLOT_tcAppeared(VantorLib::TCData data);
    void SLOT_tcIdling(VantorLib::TCData data);
    void SLOT_tcBatteryStatus(VantorLib::TCData data, int charge);
    void SLOT_tcDisappeared(VantorLib::TCData data);

private:
    void keep(const QString& name, const VantorLib::TCData& data, int charge = -1);

    QEventLoop* _loop = nullptr;
};
