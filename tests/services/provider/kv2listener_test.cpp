// The listener: the device library's callbacks as signals with a guard per
// session, the library's trace lines in the application log, the attach
// publisher, and the wrapper that stops it at shut-down.
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

#include "Common.h"
#include "KV2Listener.h"
#include "ListenerWrapper.h"
#include "SessionGuard.h"
#include "TCWorker.h"
#include "kelvo/battery_status.hpp"
#include "kelvo/core/engine.hpp"
#include "kelvo/core/session.hpp"
#include "kelvo/trace.hpp"
#include "support/capturing_logger.hpp"
#include "support/fake_connection.hpp"
#include "support/fake_driver.hpp"
#include "support/fake_drivers.hpp"
#include "support/hang_limit.hpp"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/QueuedSignalSpy.h"

using testing::ElementsAre;
using VantorLib::KV2Listener;
using VantorLib::SessionGuard;

namespace {

// The id of the device that every published link belongs to.
const unsigned long long device = 0x1234ABCDull;

// The spies take signature strings, which must match the declared signals exactly, including
// namespaces and the absence of spaces.
#define ESTABLISHED SIGNAL(SIGNAL_SessionEstablished(VantorLib::KV2Listener*,VantorLib::SessionGuard*))
#define DISAPPEARED SIGNAL(SIGNAL_SessionDisappeared(kelvo::uint64))
#define IDLING SIGNAL(SIGNAL_SessionIdling(VantorLib::SessionGuard*))
#define BATTERY SIGNAL(SIGNAL_SessionBatteryStatus(VantorLib::SessionGuard*,int))
#define REROUTED SIGNAL(SIGNAL_SessionRerouted(VantorLib::SessionGuard*))

class kv2listener_test : public testing::Test {
protected:
    // Runs once per suite, before any listener exists: installs the fake drivers and sets the
    // "delaynew" setting to "0".
    static void SetUpTestSuite()
    {
        install_fake_drivers();
        VantorLib::Common::setSettingsValue(QStringLiteral("delaynew"), QStringLiteral("0"));
    }

    // A new link of the device, published as a driver thread would.
    static fake_connection* publish()
    {
        // The pointer is returned so that a test can withdraw this link later.
        auto* link = new fake_connection();
        fake_driver::instance()->publish(device, link);
        return link;
    }

    // Casts argument number argument of the last recorded emission. The spy must have recorded at
    // least one emission.
    static SessionGuard* guardOf(const QueuedSignalSpy& spy, int argument)
    {
        return qvariant_cast<SessionGuard*>(spy.last().value(argument));
    }
};

// Collects Qt's debug output while it lives.
class DebugOutput {
public:
    // The lines and the mutex are static because the handler is a plain function; messages may
    // come from other threads, hence the mutex. The previous handler is kept and restored by the
    // destructor.
    DebugOutput()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.clear();
        _previous = qInstallMessageHandler(&DebugOutput::record);
    }
    ~DebugOutput() { qInstallMessageHandler(_previous); }
    // The lines that are one of texts, in order.
    static QStringList linesAmong(const QStringList& texts)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        QStringList found;
        for (const QString& line : _lines) {
            if (texts.contains(line))
                found.append(line);
        }
        return found;
    }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _lines.append(message);
    }

    static std::mutex _mutex;
    static QStringList _lines;
    QtMessageHandler _previous;
};

std::mutex DebugOutput::_mutex;
QStringList DebugOutput::_lines;

}  // namespace

TEST_F(kv2listener_test, arrival_and_departure_from_library_threads_arrive_queued)
{
    KV2Listener listener(nullptr);
    // Signals from the library's threads reach these spies queued, through the event loop.
    QueuedSignalSpy established(&listener, ESTABLISHED);
    QueuedSignalSpy disappeared(&listener, DISAPPEARED);
    ASSERT_TRUE(established.isValid() && disappeared.isValid());
    listener.start();

    fake_connection* first = publish();
    ASSERT_TRUE(established.wait(1));
    // The first argument is the listener itself, and the guard's session is the published device.
    EXPECT_EQ(qvariant_cast<KV2Listener*>(established.last().value(0)), &listener);
    EXPECT_EQ(guardOf(established, 1)->getSessionPointer()->device_id(), device);

    // A further link and its loss while the first remains: no signal.
    fake_connection* second = publish();
    // The second link goes first, while the first remains, so no departure yet. Withdrawing the
    // first then ends the session.
    fake_driver::instance()->withdraw(device, second);
    fake_driver::instance()->withdraw(device, first);
    ASSERT_TRUE(disappeared.wait(1));
    EXPECT_EQ(disappeared.last().value(0).toULongLong(), device);

    listener.stop();
    // Delivers any queued signals still pending, so that a stray late one would be counted.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(established.count(), 1);
    EXPECT_EQ(disappeared.count(), 1);
}

// Holds the report of the device's second link on its event thread until
// the test lets it go: the order a loaded machine can give, every time.
class FurtherLinkHeld : public KV2Listener {
public:
    FurtherLinkHeld() : KV2Listener(nullptr) {}

    void established(kelvo::session& session) noexcept override
    {
        // fetch_add returns the earlier count, so 1 marks the second report.
        const bool further = _reports.fetch_add(1) == 1;
        if (further) {
            _held.set_value();
            // Blocks this library thread until the test releases it. The wait is bounded by the
            // hang limit.
            _release.get_future().wait_for(test_limits::hang_limit);
        }
        KV2Listener::established(session);
        // Set only after the base handler has returned.
        if (further)
            _delivered.set_value();
    }

    // A promise's future can be taken only once, so waitUntilHeld and release can each be called
    // once.
    bool waitUntilHeld() { return ready(_held); }
    // Lets the held report go; true once the listener has handled it.
    bool release()
    {
        _release.set_value();
        return ready(_delivered);
    }

private:
    static bool ready(std::promise<void>& promise)
    {
        return promise.get_future().wait_for(test_limits::hang_limit) == std::future_status::ready;
    }

    // Counts established reports across library threads.
    std::atomic<int> _reports{0};
    std::promise<void> _held;
    std::promise<void> _release;
    std::promise<void> _delivered;
};

TEST_F(kv2listener_test, a_further_link_reported_after_the_device_went_is_no_arrival)
{
    FurtherLinkHeld listener;
    QueuedSignalSpy established(&listener, ESTABLISHED);
    QueuedSignalSpy disappeared(&listener, DISAPPEARED);
    listener.start();
    fake_connection* first = publish();
    ASSERT_TRUE(established.wait(1));

    fake_connection* second = publish();
    ASSERT_TRUE(listener.waitUntilHeld());
    // Both links are withdrawn while the second report is held, so the device has left before that
    // report is handled.
    fake_driver::instance()->withdraw(device, second);
    fake_driver::instance()->withdraw(device, first);
    ASSERT_TRUE(disappeared.wait(1));
    ASSERT_TRUE(listener.release());
    QCoreApplication::sendPostedEvents();
    // The released report made no second arrival.
    EXPECT_EQ(established.count(), 1);

    // Nothing of the gone session is left mapped: the device's next arrival is reported, and its departure.
    fake_connection* again = publish();
    // The device can arrive again, which requires its old session to have been unmapped.
    ASSERT_TRUE(established.wait(2));
    fake_driver::instance()->withdraw(device, again);
    ASSERT_TRUE(disappeared.wait(2));
    listener.stop();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(established.count(), 2);
    EXPECT_EQ(disappeared.count(), 2);
}

TEST_F(kv2listener_test, idle_and_battery_events_carry_the_devices_guard)
{
    KV2Listener listener(nullptr);
    QueuedSignalSpy established(&listener, ESTABLISHED);
    QueuedSignalSpy idling(&listener, IDLING);
    QueuedSignalSpy battery(&listener, BATTERY);
    QueuedSignalSpy disappeared(&listener, DISAPPEARED);
    listener.start();
    fake_connection* link = publish();
    ASSERT_TRUE(established.wait(1));
    SessionGuard* guard = guardOf(established, 1);

    // The engine reports idling and a charge of 55 for the device, as the library would.
    kelvo::core::engine::idling(device);
    kelvo::core::engine::battery_status_change(device, 55, true);
    ASSERT_TRUE(idling.wait(1));
    ASSERT_TRUE(battery.wait(1));
    // Both events carry the same guard the arrival gave.
    EXPECT_EQ(guardOf(idling, 0), guard);
    EXPECT_EQ(guardOf(battery, 0), guard);
    EXPECT_EQ(battery.last().value(1).toInt(), 55);

    fake_driver::instance()->withdraw(device, link);
    ASSERT_TRUE(disappeared.wait(1));
    listener.stop();
}

TEST_F(kv2listener_test, a_worker_keeps_its_guard_past_the_departure)
{
    KV2Listener listener(nullptr);
    std::unique_ptr<VantorLib::TCWorker> worker;
    // As the provider does: the worker is made directly on the arrival's thread.
    QObject::connect(&listener, &KV2Listener::SIGNAL_SessionEstablished,
                     [&](KV2Listener* source, SessionGuard* guard) {
                         worker.reset(new VantorLib::TCWorker(VantorLib::TCData(), source, nullptr, guard, QString()));
                         worker->moveToThread(QCoreApplication::instance()->thread());
                     });
    QueuedSignalSpy established(&listener, ESTABLISHED);
    QueuedSignalSpy disappeared(&listener, DISAPPEARED);
    listener.start();
    fake_connection* link = publish();
    ASSERT_TRUE(established.wait(1));
    fake_driver::instance()->withdraw(device, link);
    ASSERT_TRUE(disappeared.wait(1));
    listener.stop();

    ASSERT_TRUE(worker);
    // The worker holds the arrival's guard.
    EXPECT_EQ(worker->getSession(), guardOf(established, 1));
    // After the departure, the guard no longer points at a session.
    EXPECT_FALSE(worker->getSession()->getSessionPointer());
    worker.reset();  // forgets its (already unmapped) guard and deletes it
}

TEST_F(kv2listener_test, only_mapped_sessions_are_signalled)
{
    KV2Listener listener(nullptr);
    // The listener's methods are called directly on the test thread here, so plain spies see the
    // signals at once.
    QSignalSpy established(&listener, ESTABLISHED);
    QSignalSpy disappeared(&listener, DISAPPEARED);
    QSignalSpy idling(&listener, IDLING);
    QSignalSpy battery(&listener, BATTERY);
    QSignalSpy rerouted(&listener, REROUTED);
    fake_connection link;
    kelvo::core::session session(device);
    session.add(&link, true);

    listener.established(session);
    listener.established(session);  // a further link of a mapped session
    ASSERT_EQ(established.count(), 1);
    auto* guard = qvariant_cast<SessionGuard*>(established.at(0).value(1));
    listener.disconnected(session);  // a link is left: nothing happens
    EXPECT_TRUE(guard->getSessionPointer());
    // Each event of a mapped session is signalled once.
    listener.rerouted(session);
    listener.idling(session);
    listener.battery_status(session, kelvo::battery_status(40));
    EXPECT_EQ(rerouted.count(), 1);
    EXPECT_EQ(idling.count(), 1);
    EXPECT_EQ(battery.count(), 1);

    listener.forget(guard);
    listener.rerouted(session);
    listener.idling(session);
    listener.battery_status(session, kelvo::battery_status(40));
    session.remove(&link);
    listener.disconnected(session);
    EXPECT_EQ(rerouted.count(), 1);
    EXPECT_EQ(idling.count(), 1);
    EXPECT_EQ(battery.count(), 1);
    EXPECT_EQ(disappeared.count(), 0);
    EXPECT_TRUE(guard->getSessionPointer());  // forgotten, so not nullified
    delete guard;
}

TEST_F(kv2listener_test, the_last_link_lost_nullifies_and_unmaps_the_guard)
{
    KV2Listener listener(nullptr);
    QSignalSpy established(&listener, ESTABLISHED);
    QSignalSpy disappeared(&listener, DISAPPEARED);
    fake_connection link;
    kelvo::core::session session(device);
    session.add(&link, true);
    listener.established(session);
    ASSERT_EQ(established.count(), 1);
    // The worker holds the guard, so its nulling can be observed.
    VantorLib::TCWorker worker(VantorLib::TCData(), &listener, nullptr,
                               qvariant_cast<SessionGuard*>(established.at(0).value(1)), QString());

    // With the last link gone, the departure is signalled once with the device id, and the
    // worker's guard is nulled.
    session.remove(&link);
    listener.disconnected(session);
    ASSERT_EQ(disappeared.count(), 1);
    EXPECT_EQ(disappeared.at(0).value(0).toULongLong(), device);
    EXPECT_FALSE(worker.getSession()->getSessionPointer());

    // The session has no link, so this report maps nothing.
    listener.established(session);  // a late report of a further link: the device has gone
    EXPECT_EQ(established.count(), 1);

    session.add(&link, true);
    listener.established(session);  // mapped anew: the old entry is gone
    EXPECT_EQ(established.count(), 2);
    session.remove(&link);
    listener.disconnected(session);  // frees the new guard, which no worker took
}

// A worker removed while the listener still maps its session (a new
// session of the device took over first) ends without reaching the
// listener: the guard is left to the listener, which frees it when the
// session goes (the sanitizer build sees a leak or a double free).
TEST_F(kv2listener_test, a_worker_ending_while_its_guard_is_mapped_leaves_the_guard_to_the_listener)
{
    KV2Listener listener(nullptr);
    QSignalSpy established(&listener, ESTABLISHED);
    QSignalSpy idling(&listener, IDLING);
    QSignalSpy disappeared(&listener, DISAPPEARED);
    fake_connection link;
    kelvo::core::session session(device);
    session.add(&link, true);
    listener.established(session);
    ASSERT_EQ(established.count(), 1);
    auto* guard = qvariant_cast<SessionGuard*>(established.at(0).value(1));

    // The worker is made and destroyed while its guard is still mapped.
    delete new VantorLib::TCWorker(VantorLib::TCData(), &listener, nullptr, guard, QString());
    listener.idling(session);
    EXPECT_EQ(idling.count(), 1);
    // The listener still signals with the same guard, so the worker's end did not free it.
    EXPECT_EQ(qvariant_cast<SessionGuard*>(idling.at(0).value(0)), guard);
    session.remove(&link);
    // The departure is where the listener frees the guard.
    listener.disconnected(session);
    EXPECT_EQ(disappeared.count(), 1);
}

TEST_F(kv2listener_test, trace_lines_reach_the_log_unchanged_while_the_listener_lives)
{
    LogCapture log;
    ASSERT_TRUE(log.connected());
    // While the listener lives, library trace lines also go to the application log. The capturing
    // logger receives every line.
    auto listener = std::make_unique<KV2Listener>(nullptr);
    capturing_logger other;

    kelvo::tracef("src/kelvo/probe.cpp", 7, "probe", "first trace %d", 1);
    listener.reset();
    // Traced after the listener is destroyed, so only the capturing logger sees this line.
    kelvo::tracef("src/kelvo/probe.cpp", 8, "probe", "second trace %d", 2);

    const std::vector<std::string> traced = other.lines();
    ASSERT_EQ(traced.size(), 2u);
    // The log holds only the first line, with the same text the library produced.
    EXPECT_THAT(log.lines().filter(QStringLiteral("trace")), ElementsAre(QString::fromStdString(traced[0])));
}

TEST_F(kv2listener_test, subscribes_to_attach_events_for_its_lifetime)
{
    auto listener = std::make_unique<KV2Listener>(nullptr);
    // The listener is itself an attach subscriber and registers when it is constructed.
    deviceattachlistner::deviceattach_subscriber* subscriber = listener.get();
    EXPECT_THAT(deviceattachlistner::instance()->subscribers(), testing::Contains(subscriber));

    QSignalSpy attached(listener.get(), SIGNAL(SIGNAL_DorvikAttached()));
    QSignalSpy detached(listener.get(), SIGNAL(SIGNAL_DorvikDetached()));
    // Calling the subscriber's callbacks emits the attach and detach signals directly, once each.
    subscriber->dorvik_device_attached();
    subscriber->dorvik_device_detached();
    EXPECT_EQ(attached.count(), 1);
    EXPECT_EQ(detached.count(), 1);

    listener.reset();
    // Destroying the listener unregisters it.
    EXPECT_THAT(deviceattachlistner::instance()->subscribers(), testing::Not(testing::Contains(subscriber)));
}

TEST_F(kv2listener_test, the_wrapper_stops_and_deletes_the_listener)
{
    auto* listener = new KV2Listener(nullptr);
    QPointer<KV2Listener> watched(listener);
    listener->start();
    // Waits until the fake driver reports that the listener's driver is running.
    ASSERT_TRUE(fake_driver::instance()->wait_for([](const fake_driver::counts& c) { return c.running; }));

    const QStringList texts{"About to stop listener...", "Listener stopped", "deleted"};
    {
        DebugOutput output;
        // Creating and deleting the wrapper stops the listener and deletes it, and the three debug
        // lines appear in this order.
        delete new VantorLib::ListenerWrapper(listener, nullptr);
        EXPECT_EQ(DebugOutput::linesAmong(texts), texts);
    }
    // The null pointer shows that the listener was deleted, and the driver is no longer running.
    EXPECT_TRUE(watched.isNull());
    EXPECT_FALSE(fake_driver::instance()->lifecycle().running);
}
