#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <gmock/gmock.h>
#include <functional>

#include "NestedTurns.h"
#include "support/hang_limit.hpp"

namespace {

// An object whose queued call runs a handler (kept by the test, so that it
// outlives the object), as a click or a progress report runs in an event
// of its receiver.
class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(const std::function<void()>* handler) : _handler(handler) {}

public slots:
    void SLOT_handle() { (*_handler)(); }

private:
    const std::function<void()>* _handler;
};

// Posts a queued call of receiver's handler and runs an event loop until
// it and what it queued are through.
void runQueued(Receiver& receiver)
{
    QEventLoop loop;
    QMetaObject::invokeMethod(&receiver, "SLOT_handle", Qt::QueuedConnection);
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    QTimer::singleShot(test_limits::kHangLimitMs, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

// An event turns the loop twice; the first turn delivers a call that
// deletes the event's own receiver. The receiver outlives both turns and
// goes once its event has returned. A deletion outside any turn is an
// ordinary deferred one.
TEST(nested_turns_test, an_object_deleted_during_a_nested_turn_goes_only_after_the_event_beneath)
{
    QPointer<Receiver> receiver;
    const std::function<void()> deleteReceiver = [&] { NestedTurns::deleteLater(receiver); };
    Receiver other(&deleteReceiver);
    bool aliveAfterTheTurns = false;
    const std::function<void()> turnTwice = [&] {
        QMetaObject::invokeMethod(&other, "SLOT_handle", Qt::QueuedConnection);
        NestedTurns::processEvents();
        NestedTurns::processEvents();
        aliveAfterTheTurns = !receiver.isNull();
    };
    receiver = new Receiver(&turnTwice);
    runQueued(*receiver);
    EXPECT_TRUE(aliveAfterTheTurns);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(receiver.isNull());

    QPointer<Receiver> outside = new Receiver(&turnTwice);
    NestedTurns::deleteLater(outside);
    EXPECT_FALSE(outside.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(outside.isNull());
    NestedTurns::deleteLater(nullptr);
}

#include "nested_turns_test.moc"
