#pragma once
#include <QCoreApplication>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>

#include "CPStateFlags.h"
#include "TCData.h"
#include "TCEntryItem.h"
#include "support/qt/QueuedSignalSpy.h"

// Asks a worker living on the test's thread: invokes slot by name, queued,
// with record and arguments, and waits (bounded) for the one answer on
// signal (written with SIGNAL()). Empty when no answer came; a test failure
// when the slot cannot be invoked or answers more than once.
template <class... Arguments>
QVariantList askWorker(QObject* worker, const char* slot, const char* signal, const VantorLib::TCData& record,
                       Arguments... arguments)
{
    QueuedSignalSpy answered(worker, signal);
    EXPECT_TRUE(answered.isValid()) << signal;
    EXPECT_TRUE(QMetaObject::invokeMethod(worker, slot, Qt::QueuedConnection, Q_ARG(VantorLib::TCData, record),
                                          arguments...))
        << slot;
    EXPECT_TRUE(answered.wait(1)) << slot;
    QCoreApplication::processEvents();
    EXPECT_EQ(answered.count(), 1) << slot;
    EXPECT_EQ(answered.last().value(0).value<VantorLib::TCData>().deviceId(), record.deviceId()) << slot;
    return answered.last();
}

inline unsigned flagsAt(const QVariantList& answer, int index)
{
    return unsigned(int(answer.value(index).value<VantorLib::CPStateFlags>()));
}

// A tree as one line per node below and including item, depth first:
// "D" or "F", the absolute path and the size.
inline void describeTree(const VantorLib::TCEntryItem& item, QStringList& lines)
{
    lines << QStringLiteral("%1 %2 %3")
                 .arg(item.type() == VantorLib::TCEntryItem::FileEntry ? QLatin1Char('F') : QLatin1Char('D'))
                 .arg(item.absolutePath())
                 .arg(item.size());
    for (int i = 0; i < item.childCount(); ++i)
        describeTree(*item.child(i), lines);
}

inline QStringList describeTree(const VantorLib::TCEntryItem& item)
{
    QStringList lines;
    describeTree(item, lines);
    return lines;
}
