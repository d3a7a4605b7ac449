/*
 * Spies on the bridge's four answer signals from construction on; count() is their total, which
 * callers compare before and after a call to see that any answer came.
 */
#pragma once
#include <QSignalSpy>

#include "JsObject.h"

// Every answer a bridge gives its page for a transfer.
struct PageAnswers {
    explicit PageAnswers(JsObject* bridge)
        : read(bridge, SIGNAL(SIGNAL_fileRead(QString,QString,QString))),
          written(bridge, SIGNAL(SIGNAL_fileWritten(QString,QString,QString))),
          fail(bridge, SIGNAL(SIGNAL_fail(QString,QString,QString))),
          dialog(bridge, SIGNAL(SIGNAL_showOfflineDialog(QString,QStringList,QString,QString)))
    {
    }
    int count() const { return read.count() + written.count() + fail.count() + dialog.count(); }

    QSignalSpy read;
    QSignalSpy written;
    QSignalSpy fail;
    QSignalSpy dialog;
};
