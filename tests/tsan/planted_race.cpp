// A program for the thread sanitizer build only: each case either races on
// purpose, in code of ours that runs the way the project's own threads run
// (plain threads, a QThread, a timer's slot, a slot connected directly to a
// signal from another thread, a queued slot, a destructor run by
// deleteLater, a timer event, a functor invoked directly, the copy of a
// queued call's argument, a QtConcurrent task), or hands data over the way
// Qt does it, correctly (queued signals, queued functors and queued string
// calls, with arguments of our own, while the receiving loop is busy too,
// deleteLater, and QtConcurrent tasks with their results). tsan_check_test.py runs every case under the project's
// TSan options and suppressions, with Qt's hand-offs shown to the sanitizer
// as in every test program (qt_hand_offs.cpp): a planted race must still be
// reported, and a correct hand-off must not be.
//
//     tsan_planted_race CASE
//
// The racing cases make their two accesses overlap without any ordering
// the sanitizer could see: the threads meet through relaxed atomics only,
// so each race is reported whatever the timing. Where a thread posts to the
// other, it races after posting: what it did before is handed over.
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMetaType>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Written by both sides of a planted race; volatile so that neither write
// is optimised away.
volatile long plantedShared = 0;

std::atomic<bool> otherSideDone{false};

void awaitOtherSide()
{
    while (!otherSideDone.load(std::memory_order_relaxed))
        std::this_thread::yield();
}

void markDone()
{
    otherSideDone.store(true, std::memory_order_relaxed);
}

__attribute__((noinline)) void plantedWriteOnPlainThread()
{
    plantedShared = plantedShared + 1;
}

// Two threads of the device library's kind (std::thread, no Qt).
int raceBetweenPlainThreads()
{
    std::thread first([] {
        plantedWriteOnPlainThread();
        markDone();
    });
    awaitOtherSide();
    plantedWriteOnPlainThread();
    first.join();
    return 0;
}

__attribute__((noinline)) void plantedWriteInQThread()
{
    plantedShared = plantedShared + 2;
}

// A worker on a QThread (Qt's own thread start below our frames) and the
// thread that started it.
int raceWithAQThread()
{
    QThread* worker = QThread::create([] {
        plantedWriteInQThread();
        markDone();
    });
    worker->start();
    awaitOtherSide();
    plantedWriteInQThread();
    worker->wait();
    delete worker;
    return 0;
}

__attribute__((noinline)) void plantedWriteInSlot()
{
    plantedShared = plantedShared + 3;
}

// A timer's slot that the event loop runs (Qt's timer dispatch below our
// frames) and a plain thread.
int raceWithAnEventLoopSlot(QCoreApplication& app)
{
    std::thread other([] {
        plantedWriteInSlot();
        markDone();
    });
    QTimer::singleShot(1, &app, [&app] {
        awaitOtherSide();
        plantedWriteInSlot();
        app.quit();
    });
    app.exec();
    other.join();
    return 0;
}

__attribute__((noinline)) void plantedWriteInDirectSlot()
{
    plantedShared = plantedShared + 4;
}

class Announcer : public QObject {
    Q_OBJECT
signals:
    void announced();
};

// A slot connected directly to a signal that a plain thread emits (as the
// device library's threads reach the provider), racing with the main thread.
int raceWithADirectlyConnectedSlot()
{
    Announcer announcer;
    QObject::connect(&announcer, &Announcer::announced, &announcer, [] { plantedWriteInDirectSlot(); },
                     Qt::DirectConnection);
    std::thread other([&announcer] {
        emit announcer.announced();
        markDone();
    });
    awaitOtherSide();
    plantedWriteInDirectSlot();
    other.join();
    return 0;
}


__attribute__((noinline)) void plantedWriteInQueuedSlot()
{
    plantedShared = plantedShared + 5;
}

class Poster : public QObject {
    Q_OBJECT
signals:
    void posted();
};

// A slot that a signal from a plain thread reaches queued, on the main
// thread, and the posting thread, which goes on after posting.
int raceWithAQueuedSlot(QCoreApplication& app)
{
    Poster poster;
    QObject receiver;
    QObject::connect(&poster, &Poster::posted, &receiver, [&app] {
        awaitOtherSide();
        plantedWriteInQueuedSlot();
        app.quit();
    }, Qt::QueuedConnection);
    std::thread other([&poster] {
        emit poster.posted();
        plantedWriteInQueuedSlot();
        markDone();
    });
    app.exec();
    other.join();
    return 0;
}

__attribute__((noinline)) void plantedWriteInDestructor()
{
    plantedShared = plantedShared + 6;
}

class DeletedLater : public QObject {
public:
    ~DeletedLater() override
    {
        awaitOtherSide();
        plantedWriteInDestructor();
        QCoreApplication::quit();
    }
};

// A destructor that deleteLater runs on the main thread, called for by a
// plain thread that goes on after the call.
int raceWithADeleteLaterDestructor(QCoreApplication& app)
{
    auto* deleted = new DeletedLater;
    std::thread other([deleted] {
        deleted->deleteLater();
        plantedWriteInDestructor();
        markDone();
    });
    app.exec();
    other.join();
    return 0;
}

__attribute__((noinline)) void plantedWriteInTimerEvent()
{
    plantedShared = plantedShared + 7;
}

class Ticking : public QObject {
protected:
    void timerEvent(QTimerEvent* event) override
    {
        killTimer(event->timerId());
        awaitOtherSide();
        plantedWriteInTimerEvent();
        QCoreApplication::quit();
    }
};

// An object's timerEvent override and a plain thread.
int raceWithATimerEvent(QCoreApplication& app)
{
    Ticking ticking;
    ticking.startTimer(0);
    std::thread other([] {
        plantedWriteInTimerEvent();
        markDone();
    });
    app.exec();
    other.join();
    return 0;
}

__attribute__((noinline)) void plantedWriteInDirectFunctor()
{
    plantedShared = plantedShared + 8;
}

// A functor invoked with Qt::DirectConnection on a plain thread (no
// hand-off at all: it runs in the caller) and the main thread.
int raceWithADirectlyInvokedFunctor()
{
    QObject target;
    std::thread other([&target] {
        QMetaObject::invokeMethod(&target, [] { plantedWriteInDirectFunctor(); }, Qt::DirectConnection);
        markDone();
    });
    awaitOtherSide();
    plantedWriteInDirectFunctor();
    other.join();
    return 0;
}

__attribute__((noinline)) void plantedWriteInArgumentCopy()
{
    plantedShared = plantedShared + 9;
}

// An argument type of ours: a queued call copies it on the calling thread
// (inside Qt's queued activation) and destroys the copy after the call.
struct Tracked {
    long value = 0;
    bool racing = false;
    Tracked() = default;
    Tracked(const Tracked& other) : value(other.value), racing(other.racing)
    {
        if (racing)
            plantedWriteInArgumentCopy();
    }
};

}  // namespace

Q_DECLARE_METATYPE(Tracked)

namespace {

class TrackedPoster : public QObject {
    Q_OBJECT
signals:
    void posted(Tracked parcel);
};

// Our copy constructor, run for a queued signal's argument on a plain
// thread, and the main thread.
int raceWithAQueuedArgumentCopy(QCoreApplication& app)
{
    TrackedPoster poster;
    QObject receiver;
    QObject::connect(&poster, &TrackedPoster::posted, &receiver, [&app](Tracked) { app.quit(); },
                     Qt::QueuedConnection);
    std::thread other([&poster] {
        Tracked parcel;
        parcel.racing = true;
        emit poster.posted(parcel);
        markDone();
    });
    awaitOtherSide();
    plantedWriteInArgumentCopy();
    app.exec();
    other.join();
    return 0;
}

__attribute__((noinline)) void plantedWriteInConcurrentTask()
{
    plantedShared = plantedShared + 10;
}

// A QtConcurrent task and the main thread.
int raceWithAConcurrentTask()
{
    QFuture<void> task = QtConcurrent::run([] {
        plantedWriteInConcurrentTask();
        markDone();
    });
    awaitOtherSide();
    plantedWriteInConcurrentTask();
    task.waitForFinished();
    return 0;
}

// Correct hand-offs: Qt orders these accesses through its own locks, which
// the sanitizer cannot see in an uninstrumented Qt.
struct Parcel {
    long value = 0;
};

class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(Parcel* parcel) : _parcel(parcel) {}
    long received = 0;
public slots:
    void take()
    {
        received = _parcel->value;
        delete _parcel;
        QCoreApplication::quit();
    }

private:
    Parcel* const _parcel;
};

class Sender : public QObject {
    Q_OBJECT
signals:
    void handOver();
};

// A worker fills a parcel and signals, queued; the slot on the main thread
// reads and frees it.
int handOffThroughAQueuedSignal(QCoreApplication& app)
{
    auto* parcel = new Parcel;
    Receiver receiver(parcel);
    Sender sender;
    QObject::connect(&sender, &Sender::handOver, &receiver, &Receiver::take, Qt::QueuedConnection);
    QThread* worker = QThread::create([&sender, parcel] {
        parcel->value = 42;
        emit sender.handOver();
    });
    worker->start();
    app.exec();
    worker->wait();
    delete worker;
    return receiver.received == 42 ? 0 : 1;
}

// An object made on a worker thread and deleted by deleteLater on the main
// thread's event loop.
class Deferred : public QObject {
public:
    long value = 0;
    ~Deferred() override
    {
        value = -1;
        QCoreApplication::quit();
    }
};

int handOffThroughDeleteLater(QCoreApplication& app)
{
    QThread* worker = QThread::create([&app] {
        auto* deferred = new Deferred;
        deferred->value = 42;
        deferred->moveToThread(app.thread());
        deferred->deleteLater();
    });
    worker->start();
    app.exec();
    worker->wait();
    delete worker;
    return 0;
}


class TrackedReceiver : public QObject {
    Q_OBJECT
public:
    long received = 0;
    long calls = 0;
    long expectedCalls = 1;
public slots:
    void take(Tracked parcel) { count(parcel.value); }
    void takeValue(long value) { count(value); }

private:
    void count(long value)
    {
        received += value;
        if (++calls == expectedCalls)
            QCoreApplication::quit();
    }
};

// A plain thread fills an argument of ours and emits it queued: the copy
// made on that thread is read and destroyed on the main thread.
int handOffAQueuedArgument(QCoreApplication& app)
{
    TrackedPoster poster;
    TrackedReceiver receiver;
    QObject::connect(&poster, &TrackedPoster::posted, &receiver, &TrackedReceiver::take, Qt::QueuedConnection);
    std::thread other([&poster] {
        Tracked parcel;
        parcel.value = 42;
        emit poster.posted(parcel);
    });
    app.exec();
    other.join();
    return receiver.received == 42 ? 0 : 1;
}

// A plain thread posts many calls of every queued kind (signals with an
// argument of ours, functors, calls by name) to the main thread while the
// main thread is busy delivering the earlier ones, so that many are
// delivered before the posting thread has woken the main loop: each call's
// data, written before posting, is read by the call.
int handOffToABusyLoop(QCoreApplication& app)
{
    constexpr int kRounds = 300;
    TrackedPoster poster;
    TrackedReceiver receiver;
    receiver.expectedCalls = 3 * kRounds;
    QObject::connect(&poster, &TrackedPoster::posted, &receiver, &TrackedReceiver::take, Qt::QueuedConnection);
    std::vector<long> written(kRounds);
    std::thread other([&] {
        for (int round = 0; round < kRounds; ++round) {
            Tracked parcel;
            parcel.value = 1;
            emit poster.posted(parcel);
            written[round] = 1;
            long* slot = &written[round];
            QMetaObject::invokeMethod(&receiver, [&receiver, slot] { receiver.takeValue(*slot); },
                                      Qt::QueuedConnection);
            QMetaObject::invokeMethod(&receiver, "takeValue", Qt::QueuedConnection, Q_ARG(long, 1));
        }
    });
    app.exec();
    other.join();
    return receiver.received == 3 * kRounds ? 0 : 1;
}

// The main thread makes each task's input, a pool thread reads it and
// returns a result of ours, and the main thread reads that through a
// watcher and lets the future go, while the pool thread lets the task go:
// whichever is last frees the result.
int handOffThroughConcurrentTasks(QCoreApplication& app)
{
    constexpr int kRounds = 200;
    int finished = 0;
    long received = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto* input = new Parcel;
        input->value = 1;
        auto* watcher = new QFutureWatcher<Tracked>;
        QObject::connect(watcher, &QFutureWatcher<Tracked>::finished, [&, watcher] {
            received += watcher->result().value;
            delete watcher;
            if (++finished == kRounds)
                QCoreApplication::quit();
        });
        watcher->setFuture(QtConcurrent::run([input] {
            Tracked result;
            result.value = input->value;
            delete input;
            return result;
        }));
    }
    app.exec();
    return received == kRounds ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<Tracked>("Tracked");
    const std::map<std::string, std::function<int()>> cases = {
        {"race-plain-threads", raceBetweenPlainThreads},
        {"race-qthread", raceWithAQThread},
        {"race-event-loop-slot", [&app] { return raceWithAnEventLoopSlot(app); }},
        {"race-direct-slot", raceWithADirectlyConnectedSlot},
        {"race-queued-slot", [&app] { return raceWithAQueuedSlot(app); }},
        {"race-delete-later-destructor", [&app] { return raceWithADeleteLaterDestructor(app); }},
        {"race-timer-event", [&app] { return raceWithATimerEvent(app); }},
        {"race-direct-functor", raceWithADirectlyInvokedFunctor},
        {"race-queued-argument-copy", [&app] { return raceWithAQueuedArgumentCopy(app); }},
        {"race-concurrent-task", raceWithAConcurrentTask},
        {"handoff-queued-signal", [&app] { return handOffThroughAQueuedSignal(app); }},
        {"handoff-delete-later", [&app] { return handOffThroughDeleteLater(app); }},
        {"handoff-queued-argument", [&app] { return handOffAQueuedArgument(app); }},
        {"handoff-busy-loop", [&app] { return handOffToABusyLoop(app); }},
        {"handoff-concurrent-tasks", [&app] { return handOffThroughConcurrentTasks(app); }},
    };
    const auto chosen = argc == 2 ? cases.find(argv[1]) : cases.end();
    if (chosen == cases.end()) {
        std::fprintf(stderr, "usage: tsan_planted_race CASE; the cases:");
        for (const auto& entry : cases)
            std::fprintf(stderr, " %s", entry.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    return chosen->second();
}

#include "planted_race.moc"
