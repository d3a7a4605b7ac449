// The CDC-ACM link against the simulated training computer on a
// pseudo-terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <random>

#include "device.pb.h"
#include "kelvo/exceptions.hpp"
#include "kftp_error.pb.h"
#include "kftp_notification.pb.h"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"
#include "sim/cdc_acm_sim_link.hpp"
#include "support/recording_engine_port.hpp"
#include "support/capturing_logger.hpp"
#include "support/hang_limit.hpp"

using kelvo::usb::message_frame;
using sim::fault;
using testing::ElementsAre;

namespace {

// Fills the string with the low byte of each draw from mt19937 seeded with seed, so the same size
// and seed always give the same bytes and a test can regenerate content to compare a write with a
// later read.
std::string pattern(std::size_t size, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = char(random());
    return bytes;
}

// Serializes an operation record with the given command and path; the tests use its length to work
// out how much data fits beside the header in the first frame.
std::string header_of(int command, std::string const& path)
{
    protocol::PbKFtpOperation operation;
    operation.set_command(protocol::PbKFtpOperation::Command(command));
    operation.set_path(path);
    return operation.SerializeAsString();
}

// What reached the engine, shortly: "notification 3", "battery 55 1".
std::vector<std::string> posted(recording_engine_port const& engine)
{
    std::vector<std::string> out;
    for (auto const& m : engine.messages()) {
        std::string line = m.kind;
        if (m.kind == "notification")
            line += " " + std::to_string(m.id);
        if (m.kind == "battery")
            line += " " + std::to_string(m.id) + " " + std::to_string(m.charging);
        out.push_back(line);
    }
    return out;
}

// The flags and lengths of the host's frames.
std::vector<std::pair<int, std::size_t>> shapes(std::vector<sim::cdc_acm_framing::host_frame> const& frames)
{
    // Each frame the host sent becomes its flags and payload length, the form the frame-size tests
    // compare.
    std::vector<std::pair<int, std::size_t>> out;
    for (auto const& f : frames)
        out.emplace_back(f.flags, f.payload.size());
    return out;
}

class cdc_acm_connection_test : public testing::Test {
protected:
    // The helpers copy the path into a local string before passing it to the link; read gathers
    // the whole file into one string.
    std::string read(std::string path)
    {
        std::stringstream out;
        sim.link->read(path, out);
        return out.str();
    }
    void write(std::string path, std::string const& content)
    {
        std::stringstream in(content);
        sim.link->write(path, in);
    }
    template <class F>
    auto on_thread(F f)
    {
        return std::async(std::launch::async, f);
    }

    recording_engine_port engine;
    // The simulated device is given a five-second timeout and sends its replies in frames of 4096
    // bytes.
    sim::cdc_acm_sim_link sim{engine, std::chrono::seconds(5), 4096};
};

TEST_F(cdc_acm_connection_test, describes_itself)
{
    std::string text = "x";
    // Both calls replace the text rather than append: "x" becomes "CDC_ACM", and the name then
    // becomes empty.
    EXPECT_TRUE(sim.link->type(text));
    EXPECT_EQ(text, "CDC_ACM");
    EXPECT_TRUE(sim.link->name(text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(sim.link->disconnect(), 0);
    EXPECT_EQ(sim.link->device_id(), 0xA1B2u);
}

TEST_F(cdc_acm_connection_test, files_of_every_size_are_written_and_read_back)
{
    // Around the first frame (507 bytes with the header), the continuation
    // frames (509) and the device's reply frames (4096), up to 1 MiB.
    sim.device.make_directory("/SIZES");
    for (std::size_t size : {0u, 1u, 480u, 490u, 509u, 1018u, 4096u, 4097u, 100000u, 1u << 20}) {
        SCOPED_TRACE(size);
        // Seeding with the size gives every round different bytes, so a file left from the
        // previous round cannot pass the check.
        std::string const content = pattern(size, unsigned(size));
        write("/SIZES/F.BIN", content);
        EXPECT_EQ(sim.device.file("/SIZES/F.BIN"), content);
        EXPECT_EQ(read("/SIZES/F.BIN"), content);
    }
}

TEST_F(cdc_acm_connection_test, folders_are_listed_created_and_removed)
{
    sim.device.put_file("/U/0/A.TXT", "12345");
    std::string folder = "/U/0/NEW";
    EXPECT_TRUE(sim.link->create(folder));
    // Creating a folder that already exists returns false; so does removing a file that is already
    // gone, and reading it then throws no_such_file_or_directory.
    EXPECT_FALSE(sim.link->create(folder));
    kelvo::entries listed;
    std::string path = "/U/0";
    ASSERT_TRUE(sim.link->fetch(path, listed));
    std::vector<std::string> names;
    for (auto const& e : listed)
        names.push_back(e.name() + (e.is_directory() ? "/" : ":" + std::to_string(e.size())));
    EXPECT_THAT(names, ElementsAre("A.TXT:5", "NEW/"));
    std::string file = "/U/0/A.TXT";
    EXPECT_TRUE(sim.link->remove(file));
    EXPECT_FALSE(sim.link->remove(file));
    EXPECT_THROW(read(file), kelvo::no_such_file_or_directory);
    EXPECT_TRUE(sim.device.is_directory("/U/0/NEW"));
}

TEST_F(cdc_acm_connection_test, records_are_merged)
{
    data::PbDeviceInfo info;
    info.set_deviceid("A1B2");
    sim.device.set_device_info(info);
    data::PbDeviceInfo update;
    update.set_model_name("Tester");
    // The update holds only the model name; after the merge the device's record still keeps its
    // device id, so merge combines fields rather than replacing the file.
    std::stringstream in(update.SerializePartialAsString());
    std::string path = "/DEVICE.BPB";
    sim.link->merge(path, in);
    data::PbDeviceInfo merged;
    ASSERT_TRUE(merged.ParsePartialFromString(*sim.device.file("/DEVICE.BPB")));
    EXPECT_EQ(merged.deviceid(), "A1B2");
    EXPECT_EQ(merged.model_name(), "Tester");
}

TEST_F(cdc_acm_connection_test, queries_answer_and_the_free_space_is_read)
{
    auto const space = sim.link->disk_free();
    auto const disk = sim.device.state().disk;
    // The expected free space is fragment size times fragment count of the simulated disk,
    // multiplied in 64 bits.
    EXPECT_EQ(space.bytes_free(), std::uint64_t(disk.fragment_size) * disk.total_fragments);
    std::stringstream params, result;
    // The query returns 0 and its result must parse as a battery status.
    EXPECT_EQ(sim.link->query(protocol::GET_BATTERY_STATUS, params, result), 0);
    protocol::PbKFtpBatteryStatusResult battery;
    EXPECT_TRUE(battery.ParseFromString(result.str()));
}

TEST_F(cdc_acm_connection_test, device_statuses_become_the_table_s_exceptions)
{
    sim.device.put_file("/A.BIN", "abc");
    // Each scripted status answers the next request: DISK_FULL turns a write into disk_full, and
    // TRY_AGAIN turns a read into try_again.
    sim.device.script(fault::with_status(protocol::DISK_FULL));
    EXPECT_THROW(write("/A.BIN", "x"), kelvo::disk_full);
    sim.device.script(fault::with_status(protocol::TRY_AGAIN));
    EXPECT_THROW(read("/A.BIN"), kelvo::try_again);
    // A write answered with REBOOTING does not throw, yet the read at the end still returns "abc".
    sim.device.script(fault::with_status(protocol::REBOOTING));
    EXPECT_NO_THROW(write("/A.BIN", "y"));
    // With TRY_AGAIN scripted twice, disk_free is still expected to return, and the read after it
    // succeeds.
    sim.device.script(fault::with_status(protocol::TRY_AGAIN), 2);
    EXPECT_NO_THROW(sim.link->disk_free());
    EXPECT_EQ(read("/A.BIN"), "abc");
}

TEST_F(cdc_acm_connection_test, host_frames_keep_to_their_size_limits)
{
    // Header and data fit the first frame: one frame, no acknowledgement.
    std::string const path = "/F";
    // Header length for command 1 on "/F"; the data lengths below are worked out from 507 bytes
    // for header and data together in the first frame.
    std::size_t const header = header_of(1, path).size();
    sim.framing->clear_host_frames();
    // Header plus data is 506 bytes, one short of the limit, so a single frame of 2 + 506 bytes
    // with flags 0x05 is sent.
    write(path, std::string(507 - header - 1, 'a'));
    EXPECT_THAT(shapes(sim.framing->host_frames()), ElementsAre(std::make_pair(0x05, 2u + 506)));
    // They fill it exactly: 0x0D, then an empty closing frame.
    sim.framing->clear_host_frames();
    // Header plus data is exactly 507, so the full frame carries 0x0D and an empty frame with 0x04
    // closes the write.
    write(path, std::string(507 - header, 'b'));
    EXPECT_THAT(shapes(sim.framing->host_frames()),
                ElementsAre(std::make_pair(0x0D, 2u + 507), std::make_pair(0x04, 0u)));
    // Continuations carry 509 bytes.
    sim.framing->clear_host_frames();
    // Header plus data is 1017, one byte more than the first frame (507) and one continuation
    // (509) hold: frames of 509 and 509 bytes, then a last one with the single byte.
    write(path, std::string(507 - header + 509 + 1, 'c'));
    EXPECT_THAT(shapes(sim.framing->host_frames()),
                ElementsAre(std::make_pair(0x0D, 509u), std::make_pair(0x0C, 509u), std::make_pair(0x04, 1u)));
    // An empty data stream (create, remove): the header alone.
    sim.framing->clear_host_frames();
    std::string folder = "/G";
    sim.link->create(folder);
    // create sends the path with a trailing slash and no data, so only the header for "/G/" goes
    // out, in one frame.
    EXPECT_THAT(shapes(sim.framing->host_frames()), ElementsAre(std::make_pair(0x05, 2u + header_of(1, "/G/").size())));
    // Query parameters are cut at 509 bytes: a frame of 514.
    sim.framing->clear_host_frames();
    // 510 parameter bytes must still give a single frame of 514 bytes in all, counting the frame
    // header, starting with these two bytes.
    std::stringstream params(std::string(510, 'q')), result;
    sim.link->query(protocol::GET_BATTERY_STATUS, params, result);
    auto const frames = sim.framing->host_frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload.size() + message_frame::header_size, 514u);
    EXPECT_EQ(frames[0].payload.substr(0, 2), std::string("\x08\x80", 2));
}

TEST_F(cdc_acm_connection_test, host_notifications_are_framed_without_waiting)
{
    // Notification frames carry the payload plus one byte, split into frames of 509: 100 gives one
    // frame of 101; 508 fills one frame of 509 and adds an empty last frame; 1100 gives 509, 509
    // and 83, which sum to 1101.
    for (auto [size, expected] :
         std::vector<std::pair<std::size_t, std::vector<std::pair<int, std::size_t>>>>{
             {100, {{0x07, 101}}},
             {508, {{0x0F, 509}, {0x06, 0}}},
             {1100, {{0x0F, 509}, {0x0E, 509}, {0x06, 83}}}}) {
        SCOPED_TRACE(size);
        sim.device.clear_received();
        sim.framing->clear_host_frames();
        std::stringstream params(std::string(size, 'n'));
        // advertise returns 0 without a reply; the test then waits until the device has received
        // the whole payload.
        EXPECT_EQ(sim.link->advertise(protocol::KEEP_ALIVE, params), 0);
        ASSERT_TRUE(sim.device.wait_for_received(1, test_limits::hang_limit));
        EXPECT_EQ(sim.device.received()[0].message.payload.size(), size);
        EXPECT_EQ(shapes(sim.framing->host_frames()), expected);
    }
}

TEST(cdc_acm_connection_limits, reply_frames_of_the_largest_size_are_read)
{
    recording_engine_port engine;
    sim::cdc_acm_sim_link sim(engine, std::chrono::seconds(5), message_frame::max_payload);
    // Three full reply frames and 7 bytes more, so the read must join frames of the largest size
    // with a short last one.
    std::string const content = pattern(3 * message_frame::max_payload + 7);
    sim.device.put_file("/BIG.BIN", content);
    std::stringstream out;
    std::string path = "/BIG.BIN";
    sim.link->read(path, out);
    EXPECT_EQ(out.str(), content);
}

TEST_F(cdc_acm_connection_test, notifications_arrive_when_idle_and_during_transfers)
{
    sim.device.notify_idling();
    ASSERT_TRUE(engine.wait_for(2));
    EXPECT_THAT(engine.summary(), ElementsAre("notification A1B2", "idling A1B2"));
    // One raised while the device is still answering a read goes out before
    // the response; one raised during a long write goes out between frames.
    sim.device.put_file("/R.BIN", pattern(20000));
    // The 200 ms delay keeps the read unanswered while the battery notification is raised.
    sim.device.script(fault::delayed(std::chrono::milliseconds(200)));
    auto reading = on_thread([&] { return read("/R.BIN"); });
    ASSERT_TRUE(sim.device.wait_for_received(1, test_limits::hang_limit));
    sim.device.notify_battery(55, true);
    EXPECT_EQ(reading.get(), pattern(20000));
    sim.device.make_directory("/W");
    auto writing = on_thread([&] { write("/W/W.BIN", pattern(300000)); });
    sim.device.notify_sync_required();
    writing.get();
    EXPECT_EQ(sim.device.file("/W/W.BIN"), pattern(300000));
    // The six messages include the two from notify_idling; each notification is posted first as
    // "notification" with its number, then as its own kind.
    ASSERT_TRUE(engine.wait_for(6));
    EXPECT_THAT(posted(engine),
                ElementsAre("notification 2", "idling", "notification 3", "battery 55 1", "notification 7", "sync"));
}

TEST(cdc_acm_connection_timeout, a_silent_device_times_out_and_the_next_operation_works)
{
    recording_engine_port engine;
    // Only 300 ms before a request times out, set here directly so the silent device is given up
    // on quickly.
    sim::cdc_acm_sim_link sim(engine, std::chrono::milliseconds(300));
    sim.device.put_file("/A.TXT", "hello");
    sim.device.script(fault::silent());
    std::stringstream out;
    std::string path = "/A.TXT";
    EXPECT_THROW(sim.link->read(path, out), kelvo::operation_timed_out);
    // Clears anything written by the timed-out read, so the second read is checked alone.
    out.str("");
    sim.link->read(path, out);
    EXPECT_EQ(out.str(), "hello");
}

TEST_F(cdc_acm_connection_test, a_response_that_breaks_the_first_bit_is_flushed_and_traced)
{
    capturing_logger log;
    sim.device.put_file("/A.TXT", "hello");
    sim.device.script(fault::malformed());
    try {
        read("/A.TXT");
        FAIL();
    } catch (kelvo::bad_response const& e) {
        // The error names the broken frame field, the same text is traced, and the next read of
        // the file works, so the bad response leaves nothing behind.
        EXPECT_STREQ(e.what(), "Bad response: frame.first invalid.");
    }
    EXPECT_TRUE(log.contains("frame.first invalid"));
    EXPECT_EQ(read("/A.TXT"), "hello");
}

TEST_F(cdc_acm_connection_test, cancel_and_revoke)
{
    sim.device.put_file("/A.TXT", "hello");
    // Revoked before the next request: nothing happens.
    sim.link->cancel();
    sim.link->revoke();
    EXPECT_EQ(read("/A.TXT"), "hello");
    // Raised twice, consumed once, before anything is sent.
    sim.device.clear_received();
    sim.link->cancel();
    sim.link->cancel();
    EXPECT_THROW(read("/A.TXT"), kelvo::operation_canceled);
    EXPECT_TRUE(sim.device.received().empty());
    EXPECT_EQ(read("/A.TXT"), "hello");
}

TEST_F(cdc_acm_connection_test, cancel_during_a_long_read_sends_the_cancel_frame)
{
    sim.device.put_file("/R.BIN", pattern(100000));
    sim.device.script(fault::delayed(std::chrono::milliseconds(200)));
    std::stringstream out;
    auto reading = on_thread([&] {
        std::string path = "/R.BIN";
        sim.link->read(path, out);
    });
    ASSERT_TRUE(sim.device.wait_for_received(1, test_limits::hang_limit));
    sim.link->cancel();
    EXPECT_THROW(reading.get(), kelvo::operation_canceled);
    // The read stopped after the first 4096-byte reply frame, the fixture's frame size; one cancel
    // frame was sent, and a later read still returns the whole file.
    EXPECT_EQ(out.str(), pattern(100000).substr(0, 4096));
    EXPECT_EQ(read("/R.BIN"), pattern(100000));
    EXPECT_EQ(sim.framing->cancelled(), 1u);
}

TEST_F(cdc_acm_connection_test, cancel_during_a_status_response_cancels_the_next_request)
{
    sim.device.put_file("/A.TXT", "hello");
    sim.device.script(fault::delayed(std::chrono::milliseconds(200)));
    auto reading = on_thread([&] { return read("/MISSING"); });
    ASSERT_TRUE(sim.device.wait_for_received(1, test_limits::hang_limit));
    sim.link->cancel();
    // The cancel arrives while the device holds back the error status for "/MISSING", so that read
    // still ends with no_such_file_or_directory and the cancel stays pending.
    EXPECT_THROW(reading.get(), kelvo::no_such_file_or_directory);
    // The pending cancel ends this read before it is sent, as the device's single received request
    // shows; the read after it works.
    EXPECT_THROW(read("/A.TXT"), kelvo::operation_canceled);
    EXPECT_EQ(sim.device.received().size(), 1u);
    EXPECT_EQ(read("/A.TXT"), "hello");
}

TEST_F(cdc_acm_connection_test, listener_and_requests_never_read_at_once)
{
    // Notifications raised at random moments while requests follow one
    // another: every one arrives once, in order, and every request works.
    sim.device.put_file("/S.BIN", pattern(3000));
    constexpr int rounds = 150;
    auto raising = on_thread([&] {
        for (int i = 0; i < rounds; ++i)
            sim.device.notify({5, std::to_string(i)});
    });
    for (int i = 0; i < rounds; ++i)
        ASSERT_EQ(read("/S.BIN"), pattern(3000));
    raising.get();
    ASSERT_TRUE(engine.wait_for(rounds, test_limits::hang_limit));
    auto const got = engine.messages();
    ASSERT_EQ(got.size(), std::size_t(rounds));
    // Each notification reaches the engine once, in the order raised, as the parameters 0 to 149
    // show.
    for (int i = 0; i < rounds; ++i)
        EXPECT_EQ(got[std::size_t(i)].parameters, std::to_string(i));
}

TEST_F(cdc_acm_connection_test, a_disconnect_ends_the_operation_and_later_writes_lose_the_link)
{
    capturing_logger log;
    sim.device.put_file("/R.BIN", pattern(200000));
    sim.device.script(fault::disconnect_in_reply(50000));
    // The device gone in the middle of a reply is a lost link, as on the
    // other links, and so is a later write.
    EXPECT_THROW(read("/R.BIN"), kelvo::link_lost);
    std::string folder = "/X";
    // Both a request that needs a reply and advertise, which waits for none, see link_lost after
    // the disconnect.
    EXPECT_THROW(sim.link->create(folder), kelvo::link_lost);
    std::stringstream params("p");
    EXPECT_THROW(sim.link->advertise(protocol::KEEP_ALIVE, params), kelvo::link_lost);
    sim.close_link();
    // Either trace line is accepted, since the listener may stop on its failed read or on the
    // shutdown signal from close_link.
    EXPECT_TRUE(log.contains("notification read failed aborting nofication listening") ||
                log.contains("shutdown has been signaled"));
}

TEST_F(cdc_acm_connection_test, an_unplug_during_a_transfer_ends_it_without_a_hang)
{
    sim.device.put_file("/R.BIN", pattern(200000));
    sim.device.script(fault::delayed(std::chrono::milliseconds(200)));
    auto reading = on_thread([&] { return read("/R.BIN"); });
    ASSERT_TRUE(sim.device.wait_for_received(1, test_limits::hang_limit));
    // Unplugs the framing while the read waits on the 200 ms delay; the read must finish within
    // the hang limit with link_lost.
    sim.framing->disconnect();
    ASSERT_EQ(reading.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_THROW(reading.get(), kelvo::link_lost);
}

TEST_F(cdc_acm_connection_test, the_destructor_ends_an_idle_listener)
{
    capturing_logger log;
    // Closing the link while no request is running stops the listener, which traces the shutdown
    // signal.
    sim.close_link();
    EXPECT_TRUE(log.contains("shutdown has been signaled"));
}

}  // namespace
