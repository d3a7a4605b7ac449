#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "kelvo/exceptions.hpp"
#include "kftp_notification.pb.h"
#include "network_link_fixture.hpp"
#include "pause_point.hpp"
#include "scripted_wire.hpp"
#include "support/hang_limit.hpp"

namespace {

using namespace std::chrono_literals;
using posted = recording_engine_port::message;

std::string pattern(std::size_t size)
{
    return std::string(size, 'q');
}

bool same(posted const& a, posted const& b)
{
    return a.kind == b.kind && a.device_id == b.device_id && a.id == b.id && a.parameters == b.parameters;
}

posted notification(int id)
{
    return {"notification", 0x12ABCD, nullptr, id, "", -1};
}

posted idling()
{
    return {"idling", 0x12ABCD, nullptr, 0, "", -1};
}

TEST(KftpClientNotifications, IdleNotificationsReachTheEngine)
{
    network_link link;
    link.identified();
    link.device.notify_idling();
    ASSERT_TRUE(link.engine.wait_for(2, test_limits::hang_limit));
    auto events = link.engine.messages();
    EXPECT_TRUE(same(events[0], notification(2)));
    EXPECT_TRUE(same(events[1], idling()));

    // A frame of length 0 is dropped; battery status goes on raw only.
    link.server->send_raw(hex("00 00"));
    link.device.notify_battery(42, true);
    ASSERT_TRUE(link.engine.wait_for(3, test_limits::hang_limit));
    events = link.engine.messages();
    EXPECT_EQ(events[2].id, protocol::BATTERY_STATUS);
    protocol::PbKFtpBatteryStatusResult battery;
    ASSERT_TRUE(battery.ParseFromString(events[2].parameters));
    EXPECT_EQ(battery.battery_status(), 42u);

    link.server->send_raw(hex("06 00 03"));
    link.server->send_raw(hex("06 00 02"));
    ASSERT_TRUE(link.engine.wait_for(5, test_limits::hang_limit));
    ASSERT_TRUE(link.engine.wait_for(6, test_limits::hang_limit));
    events = link.engine.messages();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_TRUE(same(events[3], notification(3)));
    EXPECT_TRUE(same(events[4], notification(2)));
    EXPECT_TRUE(same(events[5], idling()));
    EXPECT_FALSE(link.engine.wait_for(7, 100ms));
}

// A device that sends only the start of a notification frame and stops:
// cancel() does not wait behind the read of the rest, an operation waits
// until that read is over, and the link ends with the link's wait.
TEST(KftpClientNotifications, AStalledNotificationEndsTheLinkWithoutHoldingCancel)
{
    network_link link;
    auto& client = link.identified(kelvo::dorvik::kftp_client::timing{5000, 3000, 200});
    link.pauses.after_read.arm([](std::string const& bytes) { return bytes == hex("90 01"); });
    link.server->send_raw(hex("90 01"));
    ASSERT_TRUE(link.pauses.after_read.reached(test_limits::hang_limit));
    link.pauses.after_read.release();

    auto const before = std::chrono::steady_clock::now();
    client.cancel();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
    client.revoke();

    auto const requests = link.device.received().size();
    auto reading = std::async(std::launch::async, [&] {
        std::stringstream out;
        std::string path = "/DEVICE.BPB";
        client.read(path, out);
    });
    ASSERT_EQ(reading.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_THROW(reading.get(), kelvo::link_lost);
    EXPECT_TRUE(link.observer.wait_for(1, test_limits::hang_limit));
    EXPECT_EQ(link.device.received().size(), requests);
    EXPECT_TRUE(link.engine.messages().empty());
}

TEST(KftpClientNotifications, NothingIsTakenAsANotificationWhileAnOperationRuns)
{
    network_link link;
    auto& client = link.identified();
    link.device.put_file("/BIG.BIN", pattern(100000));
    link.device.script(sim::fault::delayed(300ms));
    auto reading = std::async(std::launch::async, [&] {
        std::stringstream out;
        std::string path = "/BIG.BIN";
        client.read(path, out);
        return out.str();
    });
    ASSERT_TRUE(link.device.wait_for_received(1, test_limits::hang_limit));
    // Raised while the request is being answered: the device sends it
    // after its reply, and the link reads it once the read has ended.
    link.device.notify_sync_required();
    ASSERT_EQ(reading.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_EQ(reading.get(), pattern(100000));
    ASSERT_TRUE(link.engine.wait_for(1, test_limits::hang_limit));
    EXPECT_EQ(link.engine.messages().at(0).id, protocol::SYNC_REQUIRED);

    // The link is in step: the next operation gets its own answer.
    std::stringstream out;
    std::string info = "/DEVICE.BPB";
    client.read(info, out);
    EXPECT_EQ(out.str(), link.device.file(info).value_or("missing"));
}

TEST(KftpClientNotifications, ChangesAnnouncedAfterAReplyArriveAsNotifications)
{
    network_link link;
    auto& client = link.identified();
    link.device.update([](sim::device_state& state) { state.announce_changes = true; });
    // Each change is announced right after the reply; the link reads it
    // once the write has ended (an operation started before it arrives
    // would take it as its own response).
    for (std::size_t i = 0; i < 3; ++i) {
        std::string path = "/F" + std::to_string(i) + ".BIN";
        std::istringstream in("data");
        client.write(path, in);
        ASSERT_TRUE(link.engine.wait_for(i + 1, test_limits::hang_limit));
        auto const event = link.engine.messages().back();
        EXPECT_EQ(event.id, protocol::FILESYSTEM_MODIFIED);
        protocol::PbKFtpFilesystemModifiedParams params;
        ASSERT_TRUE(params.ParseFromString(event.parameters));
        EXPECT_EQ(params.path(), path);
    }
}

// Reads `path` on a thread of its own.
std::future<std::string> read_async(kelvo::dorvik::kftp_client& client, std::string path)
{
    return std::async(std::launch::async, [&client, path]() mutable {
        std::stringstream out;
        client.read(path, out);
        return out.str();
    });
}

// The link and the device agree again: the next operation gets its own
// answer, nothing was posted as a notification and the link is kept.
void expect_in_step(network_link& link)
{
    link.client->revoke();
    std::stringstream out;
    std::string info = "/DEVICE.BPB";
    EXPECT_NO_THROW(link.client->read(info, out));
    EXPECT_EQ(out.str(), link.device.file(info).value_or("missing"));
    EXPECT_TRUE(link.engine.messages().empty());
    EXPECT_EQ(link.observer.disconnections(), 0);
}

// The link was given up: the driver heard of it, a later operation finds
// the link lost, and whatever the device still sent reached no one.
void expect_given_up(network_link& link)
{
    EXPECT_TRUE(link.observer.wait_for(1, test_limits::hang_limit));
    link.client->revoke();
    std::stringstream out;
    std::string info = "/DEVICE.BPB";
    EXPECT_THROW(link.client->read(info, out), kelvo::link_lost);
    ASSERT_TRUE(link.server->wait_until_disconnected(test_limits::hang_limit));
    EXPECT_TRUE(link.engine.messages().empty());
}

// The cancel comes while the request's bytes are being written: they went
// out, so the device is told of the cancel, and its answer is read and
// dropped.
TEST(KftpClientCancel, CancelWhileWaitingForTheFirstResponseFrame)
{
    network_link link;
    auto& client = link.identified(kelvo::dorvik::kftp_client::timing{5000, 10000, 2000});
    link.pauses.after_write.arm([](std::string const& bytes) { return bytes.size() > 4; });
    auto const started = std::chrono::steady_clock::now();
    auto reading = read_async(client, "/DEVICE.BPB");
    ASSERT_TRUE(link.pauses.after_write.reached(test_limits::hang_limit));
    client.cancel();
    link.pauses.after_write.release();
    ASSERT_EQ(reading.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_THROW(reading.get(), kelvo::operation_canceled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
    ASSERT_TRUE(link.server->wait_for_late_acknowledgements(1, test_limits::hang_limit));
    EXPECT_EQ(link.server->late_acknowledgements().at(0), hex("00 00 DC 00"));
    expect_in_step(link);
}

// Where the device is after the cancel decides whether the link can go on.
TEST(KftpClientCancel, TheLinkGoesOnOnlyWhereItKnowsWhatTheDeviceStillSends)
{
    struct cancel_case {
        char const* label;
        bool writing;
        pause_point::test at;
        bool in_step;
    };
    auto const first_frame = [](std::string const& bytes) { return bytes.size() > 4; };
    cancel_case const cases[] = {
        // The device sends the next frame of its response; a full one is
        // answered with the cancel acknowledgement, which ends it.
        {"after acknowledging a full response frame", false,
         [](std::string const& bytes) { return bytes == hex("00 00 00 00"); }, true},
        // The device waits for more data that never comes.
        {"after a write's first frame", true, first_frame, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        network_link link;
        auto& client = link.identified();
        link.device.put_file("/BIG.BIN", pattern(100000));
        link.pauses.after_write.arm(c.at);
        auto running = std::async(std::launch::async, [&] {
            std::string path = "/BIG.BIN";
            if (c.writing) {
                std::istringstream in(pattern(100000));
                client.write(path, in);
            } else {
                std::stringstream out;
                client.read(path, out);
            }
        });
        ASSERT_TRUE(link.pauses.after_write.reached(test_limits::hang_limit));
        client.cancel();
        link.pauses.after_write.release();
        ASSERT_EQ(running.wait_for(test_limits::hang_limit), std::future_status::ready);
        EXPECT_THROW(running.get(), kelvo::operation_canceled);
        if (c.in_step)
            expect_in_step(link);
        else
            expect_given_up(link);
    }
}

// A response that has not begun when the quiet period ends may come any
// time later: the link gives up rather than take it for a notification or
// for the next operation's response.
TEST(KftpClientCancel, AResponseThatDoesNotBeginInTheQuietPeriodEndsTheLink)
{
    network_link link;
    auto& client = link.identified(kelvo::dorvik::kftp_client::timing{5000, 10000, 200});
    link.device.script(sim::fault::delayed(1500ms));
    auto const started = std::chrono::steady_clock::now();
    auto reading = read_async(client, "/DEVICE.BPB");
    ASSERT_TRUE(link.device.wait_for_received(1, test_limits::hang_limit));
    client.cancel();
    ASSERT_EQ(reading.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_THROW(reading.get(), kelvo::operation_canceled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
    expect_given_up(link);
    ASSERT_TRUE(link.server->wait_for_late_acknowledgements(1, test_limits::hang_limit));
    EXPECT_EQ(link.server->late_acknowledgements().at(0), hex("00 00 DC 00"));
}

TEST(KftpClientTimeout, AnAnswerAfterTheTimeOutReachesNoOne)
{
    network_link link;
    auto& client = link.identified();
    link.device.script(sim::fault::delayed(1500ms));
    std::stringstream out;
    std::string path = "/DEVICE.BPB";
    EXPECT_THROW(client.read(path, out), kelvo::operation_timed_out);
    expect_given_up(link);
}

TEST(KftpClientCancel, APendingCancelFailsTheNextFileOperationOnce)
{
    network_link link;
    auto& client = link.identified();
    std::string path = "/DEVICE.BPB";
    std::stringstream out;
    client.cancel();
    try {
        client.read(path, out);
        FAIL();
    } catch (kelvo::bad_response const& thrown) {
        EXPECT_STREQ(thrown.what(), "Bad response: cancelled!.");
    }
    EXPECT_TRUE(link.device.received().empty());
    EXPECT_NO_THROW(client.read(path, out));

    client.cancel();
    client.revoke();
    EXPECT_NO_THROW(client.read(path, out));
}

// The device goes away in the middle of a reply, by an orderly close or by
// a reset: the read ends at once as a lost link, as on the USB links, and
// the driver hears of it.
TEST(KftpClientDisconnection, PeerGoneMidTransferEndsTheOperation)
{
    for (bool reset : {false, true}) {
        sim::tcp_device_options options;
        options.reset_on_drop = reset;
        network_link link(options);
        auto& client = link.identified(kelvo::dorvik::kftp_client::timing{5000, 10000});
        link.device.put_file("/BIG.BIN", pattern(100000));
        link.device.script(sim::fault::disconnect_in_reply(40000));
        auto const started = std::chrono::steady_clock::now();
        std::stringstream out;
        std::string path = "/BIG.BIN";
        try {
            client.read(path, out);
            ADD_FAILURE() << "read succeeded, reset " << reset;
        } catch (kelvo::link_lost const& thrown) {
            EXPECT_STREQ(thrown.what(), "Link lost.");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "reset " << reset;
        EXPECT_LE(out.str().size(), 40000u);
        EXPECT_TRUE(link.observer.wait_for(1, test_limits::hang_limit)) << "reset " << reset;
    }
}

TEST(KftpClientDisconnection, PeerGoneWhileIdleOrDuringARequest)
{
    network_link idle;
    idle.identified();
    idle.server->drop_connection();
    EXPECT_TRUE(idle.observer.wait_for(1, test_limits::hang_limit));

    sim::tcp_device_options options;
    options.reset_on_drop = true;
    network_link writing(options);
    auto& client = writing.identified(kelvo::dorvik::kftp_client::timing{5000, 10000});
    writing.device.script(sim::fault::disconnect_in_request(20000));
    std::istringstream in(pattern(200000));
    std::string path = "/W.BIN";
    auto const started = std::chrono::steady_clock::now();
    EXPECT_THROW(client.write(path, in), kelvo::link_lost);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_TRUE(writing.observer.wait_for(1, test_limits::hang_limit));
    EXPECT_FALSE(writing.device.file(path));
}

}  // namespace
