/*
 * Spies on one signal through a hand-made queued connection to an extra method index, which its
 * own qt_metacall intercepts; each call's arguments become QVariants, and wait() spins a loop that
 * each record quits.
 */
#include "support/qt/QueuedSignalSpy.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QTimer>

QueuedSignalSpy::QueuedSignalSpy(QObject* sender, const char* signal)
{
    // SIGNAL() puts the code '2' before the signature, so anything else, or a null sender, leaves
    // the spy invalid.
    if (!sender || !signal || signal[0] != '2')
        return;
    const QMetaObject* meta = sender->metaObject();
    const int index = meta->indexOfSignal(QMetaObject::normalizedSignature(signal + 1));
    if (index < 0)
        return;
    const QMetaMethod method = meta->method(index);
    for (int i = 0; i < method.parameterCount(); ++i)
        _types.append(method.parameterType(i));
    // The one method past QObject's own: qt_metacall() takes it.
    _valid = QMetaObject::connect(sender, index, this, QObject::staticMetaObject.methodCount(),
                                  Qt::QueuedConnection, nullptr);
}

int QueuedSignalSpy::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    // QObject handles its own methods first and lowers id by their count, so 0 here is the index
    // connected in the constructor.
    id = QObject::qt_metacall(call, id, arguments);
    if (id < 0 || call != QMetaObject::InvokeMetaMethod)
        return id;
    if (id == 0)
        record(arguments);
    return id - 1;
}

void QueuedSignalSpy::record(void** arguments)
{
    QVariantList values;
    // arguments[0] is the return slot, so parameter i sits at i + 1.
    for (int i = 0; i < _types.size(); ++i)
        values.append(QVariant(_types.at(i), arguments[i + 1]));
    _calls.append(values);
    if (_loop)
        _loop->quit();
}

bool QueuedSignalSpy::wait(int count, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (_calls.size() < count) {
        // Each pass waits only for the time left, so the whole wait stays within timeoutMs however
        // many loops it takes.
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
