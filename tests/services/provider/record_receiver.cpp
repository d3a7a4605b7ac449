/*
 * Stores each queued result and the thread it arrived on, then signals its arrival.
 */
#include "services/provider/record_receiver.h"

void RecordReceiver::SLOT_result(VantorLib::TCData data, VantorLib::TCEntryItem tree, VantorLib::CPStateFlags flags)
{
    record = data;
    this->tree = tree;
    this->flags = flags;
    thread = QThread::currentThread();
    emit SIGNAL_received();
}
