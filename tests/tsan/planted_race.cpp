// A program for the thread sanitizer build only: each case either races on
// purpose, in code of ours that runs the way the project's own threads run
// (plain threads, a QThread, a timer's slot, a slot connected directly to a
// signal from another thread), or hands data over the way Qt does it,
// correctly. tsan_check_test.py runs every case under
// the project's TSan options and suppressions: a planted race must still be
// reported, and a correct hand-off must not be.
//
//     tsan_planted_race CASE
//
// The racing cases make their two accesses overlap without any ordering
// the sanitizer could see: the threads meet through relaxed atomics only,
// so each race is reported whatever the timing.
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>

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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::map<std::string, std::function<int()>> cases = {
        {"race-plain-threads", raceBetweenPlainThreads},
        {"race-qthread", raceWithAQThread},
        {"race-event-loop-slot", [&app] { return raceWithAnEventLoopSlot(app); }},
        {"race-direct-slot", raceWithADirectlyConnectedSlot},
        {"handoff-queued-signal", [&app] { return handOffThroughAQueuedSignal(app); }},
        {"handoff-delete-later", [&app] { return handOffThroughDeleteLater(app); }},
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
