#pragma once
#include <QObject>
#include <QThread>

#include "CPStateFlags.h"
#include "TCData.h"
#include "TCEntryItem.h"

// Both ends of a string connection carrying the three value types.
class RecordSender : public QObject {
    Q_OBJECT
signals:
    void SIGNAL_result(VantorLib::TCData data, VantorLib::TCEntryItem tree, VantorLib::CPStateFlags flags);
};

// Keeps what arrived and on which thread.
class RecordReceiver : public QObject {
    Q_OBJECT
public:
    VantorLib::TCData record;
    VantorLib::TCEntryItem tree;
    VantorLib::CPStateFlags flags;
    QThread* thread = nullptr;

public slots:
    void SLOT_result(VantorLib::TCData data, VantorLib::TCEntryItem tree, VantorLib::CPStateFlags flags);

signals:
    void SIGNAL_received();
};
