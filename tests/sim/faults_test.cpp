/*
 * Drives a simulated_device through a direct_link to check what each scripted fault does to an
 * exchange. It checks statuses, cut or garbled data, delays, holds, wire faults and dropped links,
 * and what the device records in received(). It also checks that notifications reach the link's
 * sink. The last test runs exchanges on a second thread while the test thread changes the device,
 * so the device's guarding is exercised.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "kftp_error.pb.h"
#include "kftp_notification.pb.h"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"
#include "sim/direct_link.hpp"
#include "sim/simulated_device.hpp"
#include "support/hang_limit.hpp"

namespace {

using namespace std::chrono_literals;
using how = sim::direct_link::outcome::how;
using sim::fault;

class faults_test : public ::testing::Test {
protected:
    faults_test()
    {
        // A ten-byte file whose reads show whether the data was cut.
        device.put_file("/A.BPB", "0123456789");
        device.make_directory("/U/0");
    }

    sim::simulated_device device;
    sim::direct_link link{device};
};

// A fault aimed at one kind of message waits for it, whatever comes first,
// and those aimed at any message come before it.
TEST_F(faults_test, a_fault_aimed_at_a_kind_of_message_waits_for_it)
{
    // Three faults, each waiting for its own kind of message: a query, a notification and a PUT
    // operation.
    device.script(fault::answer(protocol::REBOOTING, "raw").for_query(protocol::GET_BATTERY_STATUS));
    device.script(fault::with_status(protocol::NOT_IMPLEMENTED).for_notification(protocol::START_SYNC));
    device.script(fault::with_status(protocol::DISK_FULL).for_operation(protocol::PbKFtpOperation::PUT));
    // A GET is an operation but not a PUT, so the PUT fault does not take it and the file is read
    // whole.
    EXPECT_EQ(link.get("/A.BPB").reply.data, "0123456789");
    // A different query id does not match the battery fault either.
    EXPECT_EQ(link.query(protocol::GET_DISK_SPACE).reply.status, 0);
    auto const battery = link.query(protocol::GET_BATTERY_STATUS);
    EXPECT_EQ(battery.reply.status, protocol::REBOOTING);
    EXPECT_EQ(battery.reply.data, "raw");
    EXPECT_EQ(link.query(protocol::GET_BATTERY_STATUS).reply.status, 0) << "taken once";
    // A notification sent to the device takes the fault aimed at its id.
    EXPECT_EQ(link.advertise(protocol::START_SYNC).reply.status, protocol::NOT_IMPLEMENTED);
    // A fault aimed at any message is asked for before any aimed one. So TRY_AGAIN takes the first
    // put, and the DISK_FULL fault for PUT waits for the second put.
    device.script(fault::with_status(protocol::TRY_AGAIN));
    EXPECT_EQ(link.put("/B.BPB", "x").reply.status, protocol::TRY_AGAIN);
    EXPECT_EQ(link.put("/B.BPB", "x").reply.status, protocol::DISK_FULL);
    // Neither refused put was carried out.
    EXPECT_FALSE(device.file("/B.BPB"));
    // The device records the fault it applied with each exchange.
    EXPECT_EQ(device.received().back().scripted.status, protocol::DISK_FULL);
    EXPECT_THROW(device.script(fault::silent().for_query(protocol::GET_DISK_SPACE)), std::invalid_argument)
        << "the framing carries a fault on the wire out before it knows the message";
}

// The first fault covers two exchanges of any kind, then SYSTEM_BUSY covers one, and the fourth
// exchange finds the script empty.
TEST_F(faults_test, answers_a_scripted_status_for_the_next_exchanges_then_behaves)
{
    device.script(fault::with_status(protocol::TRY_AGAIN), 2);
    device.script(fault::with_status(protocol::SYSTEM_BUSY));

    EXPECT_EQ(link.put("/B.BPB", "x").reply.status, protocol::TRY_AGAIN);
    EXPECT_EQ(link.query(protocol::GET_BATTERY_STATUS).reply.status, protocol::TRY_AGAIN);
    auto const busy = link.get("/A.BPB");
    EXPECT_EQ(busy.reply.status, protocol::SYSTEM_BUSY);
    EXPECT_TRUE(busy.reply.data.empty());
    EXPECT_FALSE(device.file("/B.BPB")) << "a scripted status carries nothing out";
    EXPECT_EQ(link.get("/A.BPB").reply.data, "0123456789");

    auto const received = device.received();
    // Four exchanges: three refused by faults and one answered normally.
    ASSERT_EQ(received.size(), 4u) << "refused requests are recorded too";
    EXPECT_EQ(received[0].command, protocol::PbKFtpOperation::PUT);
    EXPECT_EQ(received[0].path, "/B.BPB");
    EXPECT_EQ(received[0].message.payload, "x");
    EXPECT_EQ(received[0].scripted.status, protocol::TRY_AGAIN);
    EXPECT_EQ(received[1].message.id, protocol::GET_BATTERY_STATUS);
    // A query carries no operation header, so its recorded command is -1.
    EXPECT_EQ(received[1].command, -1);
    EXPECT_EQ(received[3].scripted.what, fault::kind::none);
    // Exchanges are numbered from 1, so the fourth one is 4.
    EXPECT_EQ(received[3].exchange, 4u);

    // clear_script drops all five exchanges left on this fault, so the next read succeeds.
    device.script(fault::with_status(protocol::TRY_AGAIN), 5);
    device.clear_script();
    EXPECT_EQ(link.get("/A.BPB").reply.status, 0);
}

TEST_F(faults_test, cuts_or_garbles_the_reply_data_in_well_formed_replies)
{
    // Faults with no count take one exchange each, in the order scripted.
    device.script(fault::truncated(4));
    device.script(fault::truncated(3));
    device.script(fault::garbled("\xff\x01"));

    // truncated(4) keeps the first 4 of the 10 bytes.
    EXPECT_EQ(link.get("/A.BPB").reply.data, "0123");
    auto const listing = link.get("/");
    EXPECT_EQ(listing.result, how::answered);
    EXPECT_EQ(listing.reply.status, 0);
    protocol::PbKFtpDirectory directory;
    // The status and result stay normal; only the data is shortened, so the serialized listing is
    // cut to 3 bytes and no longer parses.
    EXPECT_FALSE(directory.ParseFromString(listing.reply.data)) << "a cut listing does not parse";
    // garbled replaces the reply data with exactly the given bytes.
    EXPECT_EQ(link.query(protocol::GET_DISK_SPACE).reply.data, "\xff\x01");
}

TEST_F(faults_test, delays_the_answer_until_its_time_or_an_interrupt)
{
    device.script(fault::delayed(30ms));
    auto const start = std::chrono::steady_clock::now();
    // A delayed answer is still a normal answer.
    EXPECT_EQ(link.get("/A.BPB").reply.status, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    device.script(fault::delayed(1h));
    // The get runs on its own thread, because the hour-long delay would block the test thread.
    auto answer = std::async(std::launch::async, [this] { return link.get("/A.BPB"); });
    // The count is 2 because the first get is also recorded; the second request is recorded before
    // its delay starts.
    ASSERT_TRUE(device.wait_for_received(2, test_limits::hang_limit)) << "the delayed request is recorded at once";
    // interrupt ends the delay early, and the reply is still the file's full content.
    device.interrupt();
    ASSERT_EQ(answer.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_EQ(answer.get().reply.data, "0123456789");
}

TEST_F(faults_test, a_hold_keeps_every_answer_until_released_or_its_limit)
{
    // Unlike a scripted fault, a hold applies to every answer until release() or until its time
    // runs out.
    device.hold(1h);
    auto held = std::async(std::launch::async, [this] { return link.get("/A.BPB"); });
    ASSERT_TRUE(device.wait_for_received(1, test_limits::hang_limit)) << "the held request is recorded at once";
    // Fifty milliseconds without an answer shows that the hold is in effect.
    EXPECT_EQ(held.wait_for(50ms), std::future_status::timeout) << "answered while held";
    device.release();
    ASSERT_EQ(held.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_EQ(held.get().reply.data, "0123456789");

    // A short hold ends on its own, after at least its length.
    device.hold(30ms);
    auto const start = std::chrono::steady_clock::now();
    EXPECT_EQ(link.get("/A.BPB").reply.status, 0) << "the hold ends by itself";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST_F(faults_test, leaves_the_wire_faults_to_the_framing)
{
    // These faults are carried out by the link's framing, not by the device's answer. Each shows a
    // different result.
    device.script(fault::silent());
    device.script(fault::refused(protocol::DISK_FULL, 61));
    device.script(fault::malformed());

    EXPECT_EQ(link.put("/S.BPB", "s").result, how::silent);
    // A silent device gets no reply out, but the put was still done.
    EXPECT_EQ(device.file("/S.BPB"), "s") << "a silent device still carries the request out";
    auto const refused = link.put("/R.BPB", "r");
    EXPECT_EQ(refused.result, how::refused);
    EXPECT_EQ(refused.reply.status, protocol::DISK_FULL);
    EXPECT_FALSE(device.file("/R.BPB"));
    EXPECT_EQ(link.get("/A.BPB").result, how::malformed);
    // Only the silent put and the malformed get are recorded; the refused put never reached the
    // device.
    EXPECT_EQ(device.received().size(), 2u) << "the refused message never arrived whole";
}

TEST_F(faults_test, drops_the_link_in_the_middle_of_a_transfer)
{
    // The link drops after 6 bytes of the reply, so the caller sees those bytes and a disconnected
    // result.
    device.script(fault::disconnect_in_reply(6));
    auto const cut = link.get("/A.BPB");
    EXPECT_EQ(cut.result, how::disconnected);
    EXPECT_EQ(cut.reply.data, "012345");
    EXPECT_FALSE(link.connected());
    // Once dropped, the link stays disconnected and later exchanges never reach the device.
    EXPECT_EQ(link.get("/A.BPB").result, how::disconnected);
    EXPECT_EQ(device.received().size(), 1u) << "nothing reaches a device that has gone";

    // A second device, so that its received() starts empty.
    sim::simulated_device other;
    sim::direct_link upload(other);
    // Here the link drops while the 1000-byte request is still being sent, so the device neither
    // records nor writes it.
    other.script(fault::disconnect_in_request(100));
    EXPECT_EQ(upload.put("/B.BPB", std::string(1000, 'b')).result, how::disconnected);
    EXPECT_FALSE(other.file("/B.BPB"));
    EXPECT_TRUE(other.received().empty());
}

TEST_F(faults_test, raises_device_notifications_through_the_sink)
{
    device.notify_idling();
    device.notify_battery(80);
    device.notify_battery(15, false);
    device.notify_sync_required();
    device.notify_filesystem_modified(protocol::REMOVED, "/U/0");
    // A raw notification passes its id and bytes through unchanged.
    device.notify(sim::notification{6, "raw"});

    auto const raised = link.notifications();
    // Six notifications arrive, in the order they were raised.
    ASSERT_EQ(raised.size(), 6u);
    EXPECT_EQ(raised[0].id, protocol::IDLING);
    EXPECT_TRUE(raised[0].params.empty());
    protocol::PbKFtpBatteryStatusResult battery;
    ASSERT_TRUE(battery.ParseFromString(raised[1].params));
    EXPECT_EQ(battery.battery_status(), 80u);
    // A battery notification with no charging argument leaves the field unset.
    EXPECT_FALSE(battery.has_charging());
    ASSERT_TRUE(battery.ParseFromString(raised[2].params));
    // An explicit false sets the field, to false.
    EXPECT_TRUE(battery.has_charging());
    EXPECT_FALSE(battery.charging());
    EXPECT_EQ(raised[3].id, protocol::SYNC_REQUIRED);
    protocol::PbKFtpFilesystemModifiedParams modified;
    ASSERT_TRUE(modified.ParseFromString(raised[4].params));
    EXPECT_EQ(modified.path(), "/U/0");
    EXPECT_EQ(raised[5].id, 6);
    EXPECT_EQ(raised[5].params, "raw");
}

TEST(faults_threads, serves_a_framing_thread_while_the_test_changes_the_device)
{
    sim::simulated_device device;
    device.make_directory("/U/0");
    std::atomic<int> notified{0};
    // The counting sink is called from whichever thread raises a notification, hence the atomic.
    device.set_notification_sink([&](sim::notification const&) { ++notified; });
    // The first 50 of the framing thread's 200 exchanges take this fault, so 150 are answered with
    // status 0.
    device.script(fault::with_status(protocol::TRY_AGAIN), 50);

    auto framing = std::async(std::launch::async, [&] {
        protocol::PbKFtpOperation header;
        header.set_command(protocol::PbKFtpOperation::PUT);
        int answered = 0;
        for (int i = 0; i < 200; ++i) {
            // The paths cycle through seven names, so most puts overwrite files that already
            // exist.
            header.set_path("/U/0/F" + std::to_string(i % 7));
            auto const current = device.begin_exchange();
            auto const got = device.answer(current, sim::request::operation(header.SerializeAsString(), "d"));
            answered += got.status == 0;
        }
        return answered;
    });
    // Meanwhile the test thread raises notifications, changes the state and reads files on the
    // same device.
    for (int i = 0; i < 200; ++i) {
        device.notify_idling();
        device.update([](sim::device_state& s) { s.battery.set_battery_status(50); });
        device.file("/U/0/F1");
    }
    ASSERT_EQ(framing.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_EQ(framing.get(), 150);
    EXPECT_EQ(device.received().size(), 200u);
    device.set_notification_sink(nullptr);
    device.notify_idling();
    // Only the loop's 200 idling notifications are counted; puts announce nothing here.
    EXPECT_EQ(notified.load(), 200) << "a removed sink hears nothing";
}

}  // namespace
