// The provider under the races of a device's life: a departure while an
// operation runs, a quick return of the device, cancels racing a departure,
// and shut-down while an operation runs or an arrival is still reading.
// Every test ends with no thread left behind (see ProviderFixture).
#include <QElapsedTimer>
#include <atomic>
#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "FailureTable.h"
#include "SessionGuard.h"
#include "kelvo/core/session.hpp"
#include "kelvo/exceptions.hpp"
#include "services/provider/device_event_receiver.h"
#include "services/provider/provider_fixture.h"
#include "support/qt/QtPrinters.h"
#include "support/hang_limit.hpp"

using namespace std::chrono_literals;
using testing::ElementsAre;
using VantorLib::CPStateFlags;
using VantorLib::TCData;

namespace {

// A device operation run on the worker's thread through the worker's
// frame (guard, session lock, failure table), queued behind whatever the
// worker was asked before, as the worker's own operation slots run.
class FrameOperation {
public:
    FrameOperation(VantorLib::TCWorker* worker, const std::string& path)
    {
        auto result = std::make_shared<std::promise<CPStateFlags>>();
        _flags = result->get_future();
        _posted = QMetaObject::invokeMethod(
            worker,
            [worker, path, result] {
                result->set_value(worker->runOperation(VantorLib::FailureTable::fileOperations(),
                                                       [&](kelvo::session& session) {
                                                           std::ostringstream bytes;
                                                           session.read(path, bytes);
                                                       }));
            },
            Qt::QueuedConnection);
    }

    bool posted() const { return _posted; }
    bool done() const { return _flags.wait_for(0s) == std::future_status::ready; }
    // The operation's flags; none when it has not ended within the limit.
    std::optional<int> flags(std::chrono::milliseconds limit = test_limits::hang_limit)
    {
        if (_flags.wait_for(limit) != std::future_status::ready)
            return std::nullopt;
        return int(_flags.get());
    }

private:
    std::future<CPStateFlags> _flags;
    bool _posted = false;
};

// Keeps the worker's thread busy, without its device, until released: work
// posted meanwhile waits in the worker's queue.
class BusyWorker {
public:
    explicit BusyWorker(QObject* worker)
    {
        auto started = std::make_shared<std::promise<void>>();
        _started = started->get_future();
        std::shared_future<void> released = _release.get_future().share();
        QMetaObject::invokeMethod(
            worker,
            [started, released] {
                started->set_value();
                released.wait_for(test_limits::hang_limit);
            },
            Qt::QueuedConnection);
    }
    ~BusyWorker() { release(); }

    bool started() { return _started.wait_for(test_limits::hang_limit) == std::future_status::ready; }
    void release()
    {
        if (!_released)
            _release.set_value();
        _released = true;
    }

private:
    std::future<void> _started;
    std::promise<void> _release;
    bool _released = false;
};

// The id of the thread that `object` lives on, as gettid() gives it there;
// 0 when that thread does not answer within the limit.
long threadIdOf(QObject* object)
{
    auto id = std::make_shared<std::promise<long>>();
    std::future<long> answer = id->get_future();
    QMetaObject::invokeMethod(object, [id] { id->set_value(long(::gettid())); }, Qt::QueuedConnection);
    return answer.wait_for(test_limits::hang_limit) == std::future_status::ready ? answer.get() : 0;
}

// Holds the first announcement of a departure in a receiver connected
// directly to the provider (ahead of any connected later) until released.
class HeldAnnouncement {
public:
    explicit HeldAnnouncement(VantorLib::ConnectionProvider& provider)
    {
        std::shared_future<void> released = _release.get_future().share();
        QObject::connect(
            &provider, &VantorLib::ConnectionProvider::SIGNAL_TCDisappeared, &provider,
            [this, released](const TCData&) {
                if (_held.exchange(true))
                    return;
                _holding.set_value();
                released.wait_for(test_limits::hang_limit);
            },
            Qt::DirectConnection);
    }
    ~HeldAnnouncement() { release(); }

    bool waitUntilHeld() { return _holding.get_future().wait_for(test_limits::hang_limit) == std::future_status::ready; }
    void release()
    {
        if (!_released.exchange(true))
            _release.set_value();
    }

private:
    std::atomic<bool> _held{false};
    std::atomic<bool> _released{false};
    std::promise<void> _holding;
    std::promise<void> _release;
};

class provider_lifecycle_test : public ProviderFixture {
protected:
    // An old and a new core session of the device, each over a link of its
    // own whose description names the model "Elmra" and "Elmra 2".
    struct TwoSessions {
        TwoSessions()
        {
            oldLink.add_file("/DEVICE.BPB", description("Elmra"));
            newLink.add_file("/DEVICE.BPB", description("Elmra 2"));
            oldSession.add(&oldLink, true);
            newSession.add(&newLink, true);
        }

        fake_connection oldLink{"HID", "usb-1-2"};
        fake_connection newLink{"HID", "usb-1-3"};
        kelvo::core::session oldSession{kDevice};
        kelvo::core::session newSession{kDevice};
    };

    // The session arrives, then the listener lets go of it as its device
    // goes (nullifies its guard); its removal is the test's to run.
    static void arriveAndLeave(Provider& p, kelvo::core::session& session)
    {
        auto* guard = new VantorLib::SessionGuard(&session);
        p.inside().SLOT_AddTC(nullptr, guard);
        guard->nullify();
    }

    // Each event as "<name> <model>".
    static QStringList seenEvents(const DeviceEventReceiver& receiver)
    {
        QStringList seen;
        for (const DeviceEventReceiver::Event& event : receiver.events)
            seen.append(event.name + QLatin1Char(' ') + event.record.model());
        return seen;
    }
};

}  // namespace

TEST_F(provider_lifecycle_test, a_departure_during_an_operation_answers_every_request_queued_behind_it)
{
    Provider& p = startProvider();
    QueuedSignalSpy read(&p, SIGNAL(SIGNAL_fileRead(VantorLib::TCData,QByteArray,VantorLib::CPStateFlags)));
    fake_connection* link = newLink();
    link->add_file("/BIG", std::string(4096, 'x'));
    publish(link);
    ASSERT_TRUE(appeared->wait());
    const TCData record = recordOf(appeared->last());
    // Of the threads there with the device, its worker's and its event
    // thread end with it. The library starts threads of its own meanwhile
    // (its drivers' may still be starting; its disposer's starts as the
    // device goes): they do not count.
    const std::set<long> threadsWithDevice = thread_ids();
    const long workerThread = threadIdOf(workerOf());
    ASSERT_EQ(threadsWithDevice.count(workerThread), 1u);
    QueuedSignalSpy workerDeleted(workerOf(), SIGNAL(destroyed(QObject*)));
    QueuedSignalSpy threadDeleted(p.inside().registered(kDevice).second, SIGNAL(destroyed(QObject*)));

    link->block_next(op::read);
    FrameOperation running(workerOf(), "/BIG");
    ASSERT_TRUE(link->wait_until_blocked());
    // Queued behind the running read: a read that meets the departed
    // device, and two routed requests.
    link->fail_next(op::read, std::make_exception_ptr(kelvo::link_lost()));
    FrameOperation queued(workerOf(), "/BIG");
    ASSERT_TRUE(running.posted() && queued.posted());
    p.SLOT_getTCData(kDevice);
    p.SLOT_readFile(record, QStringLiteral("/BIG"));

    withdraw(link);
    QElapsedTimer clock;
    clock.start();
    p.SLOT_cancel(record);
    EXPECT_LT(clock.elapsed(), 1000) << "the cancel waited for the operation";

    EXPECT_EQ(running.flags(), 0x14);   // FILE_OPERATION_FAILED | CANCELLED
    EXPECT_EQ(queued.flags(), 0x810);   // FILE_OPERATION_FAILED | TC_CONNECTION_LOST
    ASSERT_TRUE(disappeared->wait());
    ASSERT_TRUE(answered->wait());
    ASSERT_TRUE(read.wait());
    EXPECT_EQ(recordOf(answered->last()).deviceId(), kDevice);
    EXPECT_EQ(flagsOf(answered->last()), CPStateFlags(VantorLib::OK));
    EXPECT_EQ(recordOf(read.last()).deviceId(), kDevice);
    EXPECT_EQ(workerOf(), nullptr);
    // The worker's thread has ended, and the worker and thread objects are
    // gone (the thread object by the provider's event loop).
    EXPECT_TRUE(wait_until_ended({workerThread}, 1));
    EXPECT_TRUE(wait_until_ended(threadsWithDevice, 2));
    EXPECT_TRUE(workerDeleted.wait());
    EXPECT_TRUE(threadDeleted.wait());
}

TEST_F(provider_lifecycle_test, requests_waiting_for_a_departed_devices_worker_are_answered_before_it_ends)
{
    Provider& p = startProvider();
    QueuedSignalSpy read(&p, SIGNAL(SIGNAL_fileRead(VantorLib::TCData,QByteArray,VantorLib::CPStateFlags)));
    fake_connection* link = publish();
    ASSERT_TRUE(appeared->wait());
    const TCData record = recordOf(appeared->last());
    VantorLib::TCWorker* worker = workerOf();

    BusyWorker busy(worker);
    ASSERT_TRUE(busy.started());
    FrameOperation queued(worker, "/DEVICE.BPB");
    p.SLOT_getTCData(kDevice);
    p.SLOT_readFile(record, QStringLiteral("/DEVICE.BPB"));
    withdraw(link);
    ASSERT_TRUE(disappeared->wait());  // removed while the requests still wait
    busy.release();

    EXPECT_EQ(queued.flags(), 0x810);  // FILE_OPERATION_FAILED | TC_CONNECTION_LOST
    ASSERT_TRUE(answered->wait());
    EXPECT_EQ(recordOf(answered->last()).deviceId(), kDevice);
    ASSERT_TRUE(read.wait());
    EXPECT_EQ(recordOf(read.last()).deviceId(), kDevice);
    EXPECT_EQ(int(flagsOf(read.last())), 0x810);
}

TEST_F(provider_lifecycle_test, a_departure_removes_only_the_registration_of_its_own_session)
{
    Provider& p = startProvider();
    fake_connection* first = publish();
    ASSERT_TRUE(appeared->wait(1));
    withdraw(first);
    ASSERT_TRUE(disappeared->wait(1));
    publish();
    ASSERT_TRUE(appeared->wait(2));

    // The first session's removal, had it come only after the return.
    p.inside().SLOT_RemoveTC(kDevice);

    ASSERT_NE(workerOf(), nullptr);
    p.SLOT_getTCData(kDevice);
    ASSERT_TRUE(answered->wait());
    EXPECT_EQ(flagsOf(answered->last()), CPStateFlags(VantorLib::OK));
    EXPECT_EQ(disappeared->count(), 1);
}

// The device's new session arrives after the listener has let go of the old
// one (its guard is nullified) but before the old one's removal has run:
// driven here through the provider's own slots, as the library's threads
// would call them, over core sessions of the device library.
TEST_F(provider_lifecycle_test, a_new_session_takes_over_from_a_departed_one_whose_removal_is_late)
{
    TwoSessions device;
    Provider& p = startProvider();
    DeviceEventReceiver receiver;
    ASSERT_TRUE(receiver.listenTo(&p));
    QueuedSignalSpy kept(&receiver, SIGNAL(SIGNAL_kept()));
    arriveAndLeave(p, device.oldSession);
    p.inside().SLOT_AddTC(nullptr, new VantorLib::SessionGuard(&device.newSession));
    p.inside().SLOT_RemoveTC(kDevice);

    ASSERT_TRUE(kept.wait(3));
    EXPECT_THAT(seenEvents(receiver), ElementsAre("appeared Elmra", "disappeared Elmra", "appeared Elmra 2"));
    p.SLOT_getTCData(kDevice);
    ASSERT_TRUE(answered->wait());
    EXPECT_EQ(recordOf(answered->last()).model(), QStringLiteral("Elmra 2"));
    // The sessions and links live on this stack: the workers end first.
    stopProvider();
}

// The device comes back while the old session's removal is still being
// announced (held here in a receiver connected directly, ahead of the
// executable's): the new session is announced only after that departure.
// Were it announced first, the executable would take the late departure
// for the new session's and drop the device it has just found.
TEST_F(provider_lifecycle_test, a_return_during_the_announcement_of_the_departure_is_announced_after_it)
{
    TwoSessions device;
    Provider& p = startProvider();
    HeldAnnouncement held(p);
    DeviceEventReceiver receiver;
    ASSERT_TRUE(receiver.listenTo(&p));
    QueuedSignalSpy kept(&receiver, SIGNAL(SIGNAL_kept()));
    arriveAndLeave(p, device.oldSession);

    std::thread departure([&] { p.inside().SLOT_RemoveTC(kDevice); });
    const bool announcing = held.waitUntilHeld();
    auto arrival = std::async(std::launch::async,
                              [&] { p.inside().SLOT_AddTC(nullptr, new VantorLib::SessionGuard(&device.newSession)); });
    // The arrival waits for the announcement (given this time, it would
    // otherwise be done by now).
    EXPECT_EQ(arrival.wait_for(300ms), std::future_status::timeout);
    held.release();
    departure.join();
    ASSERT_TRUE(announcing);
    ASSERT_EQ(arrival.wait_for(test_limits::hang_limit), std::future_status::ready);

    ASSERT_TRUE(kept.wait(3));
    EXPECT_THAT(seenEvents(receiver), ElementsAre("appeared Elmra", "disappeared Elmra", "appeared Elmra 2"));
    ASSERT_NE(workerOf(), nullptr);
    EXPECT_EQ(workerOf()->getTCData().model(), QStringLiteral("Elmra 2"));
    // The sessions and links live on this stack: the workers end first.
    stopProvider();
}

TEST_F(provider_lifecycle_test, cancels_racing_a_departure_never_reach_a_freed_worker)
{
    Provider& p = startProvider();
    for (int round = 1; round <= 20; ++round) {
        fake_connection* link = publish();
        ASSERT_TRUE(appeared->wait(round));
        const TCData record = recordOf(appeared->last());
        withdraw(link);
        QElapsedTimer clock;
        clock.start();
        while (disappeared->count() < round && clock.elapsed() < test_limits::kHangLimitMs) {
            p.SLOT_cancel(record);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(disappeared->count(), round);
    }
}

TEST_F(provider_lifecycle_test, shut_down_during_an_operation_waits_for_it_and_answers_what_was_queued)
{
    startProvider();
    fake_connection* link = newLink();
    link->add_file("/BIG", "x");
    link->block_limit = 300ms;
    publish(link);
    ASSERT_TRUE(appeared->wait());
    link->block_next(op::read);
    FrameOperation running(workerOf(), "/BIG");
    ASSERT_TRUE(link->wait_until_blocked());
    // Whether it still reaches the link or meets the detached worker, the
    // queued read fails as a lost link.
    link->fail_next(op::read, std::make_exception_ptr(kelvo::link_lost()));
    FrameOperation queued(workerOf(), "/BIG");

    stopProvider();

    // The read ended by itself (the link gave up waiting) before the
    // provider was gone, and what was queued was answered too.
    EXPECT_TRUE(running.done());
    EXPECT_EQ(running.flags(0ms), 0x10010);  // FILE_OPERATION_FAILED | OPERATION_TIMED_OUT
    EXPECT_EQ(queued.flags(0ms), 0x810);     // FILE_OPERATION_FAILED | TC_CONNECTION_LOST
}

// The arrival reads 21 times with a pause after each; shut-down waits for
// the pause under way at most, not for the 20 still to come. Judged against
// those pauses, which no load or sanitizer shortens, rather than against
// how fast the shut-down itself runs.
TEST_F(provider_lifecycle_test, shut_down_ends_an_arrival_that_is_still_reading)
{
    const int pauseMs = 500;
    startProvider(pauseMs);
    const int logFrom = log.lines().size();
    publish(newLink(false));
    ASSERT_TRUE(waitForErrorLine(logFrom));  // the first failed read

    QElapsedTimer clock;
    clock.start();
    stopProvider();
    EXPECT_LT(clock.elapsed(), 20 * pauseMs) << "shut-down waited for all 21 reads";
    QCoreApplication::processEvents();
    EXPECT_EQ(appeared->count(), 0);
    EXPECT_THAT(log.messages(),
                testing::Contains(QStringLiteral("Shutting down: arrival of deviceId %1 ignored.").arg(kDevice)));
}

// A departed device's worker still busy with queued local work (backups
// with their pauses, say) when shut-down has waited as long as it may: the
// provider and its listener go without it, and the worker ends afterwards
// without reaching either.
TEST_F(provider_lifecycle_test, a_removed_worker_outliving_the_shut_down_wait_ends_without_the_listener)
{
    Provider& p = startProvider();
    p.inside().setThreadEndLimit(0);
    fake_connection* link = publish();
    ASSERT_TRUE(appeared->wait());
    VantorLib::TCWorker* worker = workerOf();
    QueuedSignalSpy workerDeleted(worker, SIGNAL(destroyed(QObject*)));
    QueuedSignalSpy threadDeleted(p.inside().registered(kDevice).second, SIGNAL(destroyed(QObject*)));
    BusyWorker busy(worker);
    ASSERT_TRUE(busy.started());
    withdraw(link);
    ASSERT_TRUE(disappeared->wait());

    const int logFrom = log.lines().size();
    stopProvider();
    EXPECT_THAT(log.messages().mid(logFrom),
                testing::Contains(QStringLiteral(" ERROR: A worker thread did not end in time at shut-down.")));

    busy.release();
    EXPECT_TRUE(workerDeleted.wait());
    EXPECT_TRUE(threadDeleted.wait());
}
