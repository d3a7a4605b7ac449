#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "kelvo/core/engine.hpp"
#include "support/fake_connection.hpp"
#include "support/fake_driver.hpp"
#include "support/fake_drivers.hpp"
#include "support/recording_listener.hpp"
#include "support/thread_count.hpp"

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::UnorderedElementsAre;
using kelvo::core::engine;
using call = recording_listener::call;

namespace {

unsigned long long const device = 0x1234ABCDull;

class engine_events_test : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        install_fake_drivers();
        std::thread([] {}).join();  // see engine_lifecycle_test
    }

    void SetUp() override { threads_before_ = thread_count(); }

    void TearDown() override
    {
        EXPECT_TRUE(wait_for_thread_count(threads_before_)) << "threads left: " << thread_count();
    }

    static fake_driver& driver() { return *fake_driver::instance(); }

    // A new link, published by the fake driver; the engine owns it.
    static kelvo::core::connection* publish(unsigned long long id = device)
    {
        auto* link = new fake_connection();
        driver().publish(id, link);
        return link;
    }

    static bool has(recording_listener const& l, std::vector<std::string> const& names)
    {
        return l.wait_for([&](std::vector<call> const& calls) {
            std::vector<std::string> seen;
            for (auto const& c : calls)
                seen.push_back(c.name);
            return seen == names;
        });
    }

    std::size_t threads_before_ = 0;
};

TEST_F(engine_events_test, arrival_second_link_lost_spare_link_and_departure)
{
    recording_listener listener(true);
    listener.start();
    auto* first = publish();
    ASSERT_TRUE(has(listener, {"established"}));
    auto* second = publish();
    ASSERT_TRUE(has(listener, {"established", "established"}));
    driver().withdraw(device, second);
    ASSERT_TRUE(has(listener, {"established", "established", "disconnected"}));
    driver().withdraw(device, first);
    ASSERT_TRUE(has(listener, {"established", "established", "disconnected", "disconnected"}));
    listener.stop();

    auto calls = listener.calls();
    for (auto const& c : calls) {
        EXPECT_EQ(c.device_id, device);
        EXPECT_NE(c.thread, std::this_thread::get_id());
    }
    // The first thread reports arrival and departure; the spare link's
    // events come on threads of their own.
    EXPECT_EQ(calls[0].thread, calls[3].thread);
    EXPECT_NE(calls[1].thread, calls[0].thread);
    EXPECT_NE(calls[2].thread, calls[0].thread);
    EXPECT_EQ(calls[2].links, 1u) << "a spare link lost while the device stays";
    EXPECT_EQ(calls[3].links, 0u);
    EXPECT_TRUE(listener.contains("disposing session"));
}

TEST_F(engine_events_test, notifications_reach_the_listener_with_their_values)
{
    recording_listener listener;
    listener.start();
    auto* link = publish();
    ASSERT_TRUE(has(listener, {"established"}));
    engine::idling(device);
    ASSERT_TRUE(listener.wait_for_calls(2));
    engine::battery_status_change(device, 80);
    ASSERT_TRUE(listener.wait_for_calls(3));
    engine::battery_status_change(device, 55, true);
    ASSERT_TRUE(listener.wait_for_calls(4));
    engine::battery_status_change(device, 54, false);
    ASSERT_TRUE(listener.wait_for_calls(5));
    engine::sync_required(device);
    ASSERT_TRUE(listener.wait_for_calls(6));
    engine::notification_received(device, 9, std::string("\x01\x00\xff", 3));
    ASSERT_TRUE(listener.wait_for_calls(7));
    driver().withdraw(device, link);
    ASSERT_TRUE(listener.wait_for_calls(8));
    listener.stop();

    auto calls = listener.calls();
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[1].name, "idling");
    struct battery {
        int percent;
        int charging;
    };
    for (auto [index, expected] : {std::pair<int, battery>{2, {80, -1}}, {3, {55, 1}}, {4, {54, 0}}}) {
        EXPECT_EQ(calls[index].name, "battery_status");
        EXPECT_EQ(calls[index].percent, expected.percent) << index;
        EXPECT_EQ(calls[index].charging, expected.charging) << index;
    }
    EXPECT_EQ(calls[5].name, "sync_required");
    EXPECT_EQ(calls[6].name, "notification_received");
    EXPECT_EQ(calls[6].id, 9);
    EXPECT_EQ(calls[6].data, std::string("\x01\x00\xff", 3));
    EXPECT_EQ(calls[7].name, "disconnected");
}

TEST_F(engine_events_test, notifications_for_an_unknown_device_are_dropped_with_a_trace)
{
    recording_listener listener(true);
    listener.start();
    unsigned long long const unknown = 0x10000BEEFull;  // traced by its low 32 bits
    engine::idling(unknown);
    engine::battery_status_change(unknown, 10, true);
    engine::sync_required(unknown);
    engine::notification_received(unknown, 1, "x");
    EXPECT_TRUE(listener.running());  // processed after the four above
    listener.stop();
    EXPECT_TRUE(listener.calls().empty());
    EXPECT_TRUE(listener.contains("Not dispatching device idling notification for unknown device 0000BEEF."));
    EXPECT_TRUE(listener.contains("Not dispatching battery status notification for unknown device 0000BEEF."));
}

TEST_F(engine_events_test, notifications_wait_until_the_first_established_has_returned)
{
    recording_listener listener;
    listener.hold("established");
    listener.start();
    auto* link = publish();
    ASSERT_TRUE(listener.wait_until_held());
    engine::idling(device);
    engine::notification_received(device, 2, "");
    EXPECT_TRUE(listener.running());  // their threads have been started
    listener.release();
    ASSERT_TRUE(listener.wait_for_calls(3));
    auto names = listener.names();
    EXPECT_EQ(names[0], "established");
    EXPECT_THAT(std::vector<std::string>(names.begin() + 1, names.end()),
                UnorderedElementsAre("idling", "notification_received"));
    driver().withdraw(device, link);
    ASSERT_TRUE(listener.wait_for_calls(4));
    listener.stop();
}

TEST_F(engine_events_test, a_device_gone_before_established_returned_is_reported_gone_at_once)
{
    // `early` is held in established while the device comes and goes;
    // `witness` shows when the session has been signalled.
    recording_listener early(true);
    recording_listener witness;
    early.hold("established");
    early.start();
    witness.start();
    auto* link = publish();
    ASSERT_TRUE(early.wait_until_held());
    ASSERT_TRUE(has(witness, {"established"}));
    driver().withdraw(device, link);
    ASSERT_TRUE(has(witness, {"established", "disconnected"}));
    early.release();
    ASSERT_TRUE(has(early, {"established", "disconnected"}));
    EXPECT_TRUE(early.contains("not waiting as session is most likely expired"));
    witness.stop();
    early.stop();
}

TEST_F(engine_events_test, every_listener_hears_of_a_device_and_its_session_goes_once)
{
    recording_listener first;
    recording_listener second;
    first.start();
    second.start();
    auto* link = publish();
    ASSERT_TRUE(has(first, {"established"}));
    ASSERT_TRUE(has(second, {"established"}));
    // A third listener, started while the device is present, is told of it.
    recording_listener third;
    third.start();
    ASSERT_TRUE(has(third, {"established"}));
    driver().withdraw(device, link);
    for (auto* l : {&first, &second, &third})
        EXPECT_TRUE(has(*l, {"established", "disconnected"}));
    third.stop();
    second.stop();
    first.stop();
}

TEST_F(engine_events_test, no_callback_begins_after_stop_has_returned)
{
    recording_listener staying;
    recording_listener leaving;
    staying.start();
    leaving.start();
    auto* link = publish();
    ASSERT_TRUE(has(leaving, {"established"}));
    // An earlier listener's stop: the device stays, and its departure is
    // not reported to the listener that has gone.
    leaving.stop();
    driver().withdraw(device, link);
    ASSERT_TRUE(has(staying, {"established", "disconnected"}));

    // The last stop: the drivers' stops take the devices away, and the
    // departures are reported before stop() returns.
    publish(device + 1);
    ASSERT_TRUE(has(staying, {"established", "disconnected", "established"}));
    staying.hold("disconnected");
    std::atomic<bool> stopped{false};
    std::thread stopping([&] {
        staying.stop();
        stopped = true;
    });
    bool const held = staying.wait_until_held();
    EXPECT_TRUE(held);
    if (held) {
        EXPECT_FALSE(stopped) << "stop() returned while a callback ran";
    }
    staying.release();
    stopping.join();
    EXPECT_THAT(staying.names(), ElementsAre("established", "disconnected", "established", "disconnected"));
    EXPECT_EQ(staying.late_calls(), 0);
    EXPECT_EQ(staying.active_calls(), 0);
    // Every event thread has ended now.
    EXPECT_EQ(leaving.names(), std::vector<std::string>{"established"});
    EXPECT_EQ(leaving.late_calls(), 0);
}

TEST_F(engine_events_test, a_session_outlives_a_notification_callback_still_using_it)
{
    recording_listener listener;
    listener.hold("idling");
    listener.start();
    auto* link = publish();
    ASSERT_TRUE(listener.wait_for_calls(1));
    engine::idling(device);
    ASSERT_TRUE(listener.wait_until_held());
    driver().withdraw(device, link);
    ASSERT_TRUE(has(listener, {"established", "disconnected"}));
    // The idling callback still uses the session after its departure.
    listener.release();
    ASSERT_TRUE(listener.wait_for_calls(3));
    EXPECT_EQ(listener.calls()[2].name, "idling");
    EXPECT_EQ(listener.calls()[2].device_id, device);
    listener.stop();
}

// An event thread still running when its device goes is handed to the
// disposer, which detaches it; once it has ended, a newer event thread may
// have its id. Here the newer one is the device's next first thread, which
// waits for that device to go: were it joined on the old thread's
// completion, the engine thread would wait for ever and the device's
// departure would never be reported. The engine thread is held (a spare
// link of another device that takes its time to close) while the old
// thread reports its completion and ends, so that the new thread is made,
// on the stack the old one left, before that completion is processed.
TEST_F(engine_events_test, a_thread_that_ends_after_its_device_went_lends_its_id_to_no_newer_one)
{
    std::size_t const device_threads = thread_count();
    recording_listener listener;
    listener.hold("idling");
    listener.start();
    unsigned long long const other = device + 1;
    publish(other);
    auto* slow_to_close = new fake_connection();
    slow_to_close->block_limit = test_limits::hang_limit;
    driver().publish(other, slow_to_close);
    auto* link = publish();
    ASSERT_TRUE(listener.wait_for_calls(3));
    engine::idling(device);
    ASSERT_TRUE(listener.wait_until_held());
    driver().withdraw(device, link);
    ASSERT_TRUE(listener.wait_for_calls(4));
    // Left of the library's threads: the engine's, the power driver's and
    // the disposer's, the other device's first thread and the held one.
    std::size_t const with_held = device_threads + 5;
    ASSERT_TRUE(wait_for_thread_count(with_held)) << thread_count() - device_threads;

    slow_to_close->block_next(fake_connection::operation::close);
    driver().withdraw(other, slow_to_close);
    ASSERT_TRUE(slow_to_close->wait_until_blocked());
    auto* next = publish();
    listener.release();
    ASSERT_TRUE(listener.wait_for_calls(5));
    ASSERT_TRUE(wait_for_thread_count(with_held - 1));
    slow_to_close->unblock();

    // Calls of the device after the first five, whatever the other device's spare link reports meanwhile.
    auto reported = [&listener](std::string const& name) {
        return listener.wait_for([&name](std::vector<call> const& calls) {
            return std::any_of(calls.begin() + 5, calls.end(),
                               [&name](call const& c) { return c.name == name && c.device_id == device; });
        });
    };
    ASSERT_TRUE(reported("established"));
    driver().withdraw(device, next);
    EXPECT_TRUE(reported("disconnected"));
    listener.stop();
}

TEST_F(engine_events_test, a_throwing_callback_is_survived)
{
    recording_listener listener(true);
    listener.throw_from("established");
    listener.throw_from("idling");
    listener.start();
    auto* link = publish();
    ASSERT_TRUE(listener.wait_for_calls(1));
    engine::idling(device);
    engine::sync_required(device);
    ASSERT_TRUE(listener.wait_for_calls(3));
    driver().withdraw(device, link);
    ASSERT_TRUE(listener.wait_for_calls(4));
    listener.stop();
    auto names = listener.names();
    EXPECT_EQ(names.front(), "established");
    EXPECT_EQ(names.back(), "disconnected");
    EXPECT_TRUE(listener.contains("listener callback failed: recording_listener: established fails"));
    EXPECT_TRUE(listener.contains("listener callback failed: recording_listener: idling fails"));
}

TEST_F(engine_events_test, links_of_departed_devices_are_left_alone)
{
    recording_listener listener(true);
    listener.start();
    auto* link = publish();
    ASSERT_TRUE(listener.wait_for_calls(1));
    fake_connection stranger;
    engine::withdraw(device, &stranger);      // not a link of this device
    engine::withdraw(device + 7, &stranger);  // a device without a session
    EXPECT_TRUE(listener.running());
    EXPECT_EQ(listener.names(), std::vector<std::string>{"established"});
    driver().withdraw(device, link);
    ASSERT_TRUE(listener.wait_for_calls(2));
    listener.stop();
    EXPECT_TRUE(listener.contains("Not withdrawing a link that device 1234ABCD does not have."));
}

}  // namespace
