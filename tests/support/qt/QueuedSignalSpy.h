#pragma once
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QVariantList>
#include "support/hang_limit.hpp"

// Records every emission of one signal, like QSignalSpy, but through a
// queued connection: the arguments are copied by their registered meta
// types (a type that is not registered makes Qt drop the call, so the
// spy sees nothing) and recorded on the spy's own thread, whatever thread
// emitted them. Read and wait on the spy's thread only.
class QueuedSignalSpy : public QObject {
public:
    // signal as written with SIGNAL(), types fully qualified.
    QueuedSignalSpy(QObject* sender, const char* signal);

    // Whether the signal exists and the connection was made.
    bool isValid() const { return _valid; }
    int count() const { return _calls.size(); }
    QList<QVariantList> calls() const { return _calls; }
    QVariantList last() const { return _calls.isEmpty() ? QVariantList() : _calls.last(); }
    // Runs the event loop until count calls have been recorded, at most
    // timeoutMs; true when they have.
    bool wait(int count = 1, int timeoutMs = test_limits::kHangLimitMs);

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

private:
    void record(void** arguments);

    bool _valid = false;
    QList<int> _types;
    QList<QVariantList> _calls;
    QEventLoop* _loop = nullptr;
};
