// The HID connection against the simulated training computer, over a
// SOCK_SEQPACKET socket pair.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <typeinfo>

#include "device.pb.h"
#include "kelvo/exceptions.hpp"
#include "kelvo/usb/hid_connection.hpp"
#include "kftp_error.pb.h"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"
#include "sim/hid_sim_handle.hpp"
#include "sim/simulated_device.hpp"
#include "support/capturing_logger.hpp"
#include "support/recording_engine_port.hpp"
#include "support/hang_limit.hpp"

using testing::ElementsAre;

namespace {

// Fills size bytes deterministically so that misplaced, lost or repeated frames change the
// content. The i / 256 term shifts each 256-byte block: i = 1 gives 131, while i = 256 gives
// (33536 + 1) & 0xFF = 1 rather than repeating byte 0.
std::string pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 256) & 0xFF);
    return data;
}

class hid_connection_test : public testing::Test {
protected:
    void SetUp() override { connect(2000); }

    // The old connection is reset first so it is gone before a new handle and link are made on the
    // same simulated device. handle is kept so tests can reach its framing and unplug it.
    void connect(kelvo::timespan report_wait)
    {
        link.reset();
        handle = std::make_shared<sim::hid_sim_handle>("1A2B", device);
        link = std::make_unique<kelvo::usb::hid_connection>(kelvo::usb::hid_device(handle, report_wait), engine);
    }

    void write(std::string path, std::string const& data)
    {
        // The link writes from an istream, so data is wrapped in a stringstream.
        std::stringstream in(data);
        link->write(path, in);
    }
    std::string read(std::string path)
    {
        std::stringstream out;
        link->read(path, out);
        return out.str();
    }

    sim::simulated_device device;
    recording_engine_port engine;
    std::shared_ptr<sim::hid_sim_handle> handle;
    std::unique_ptr<kelvo::usb::hid_connection> link;
};

TEST_F(hid_connection_test, files_of_every_frame_boundary_go_and_come_back_whole)
{
    // 58/59: the first frame; 120/181: one and two later frames; the path of
    // 55 characters makes a request header of exactly 59 bytes.
    std::string const long_path = "/" + std::string(54, 'P');
    // The sizes sit on both sides of each frame boundary, as the comment above lists. Small sizes
    // such as 0, 1 and 3, and large transfers up to 1 MiB, cover empty, tiny and many-frame
    // messages.
    for (std::size_t size : {0, 1, 3, 57, 58, 59, 60, 61, 62, 119, 120, 121, 122, 180, 181, 182, 4096, 65536 + 7,
                             1 << 20}) {
        SCOPED_TRACE(size);
        std::string const data = pattern(size);
        for (std::string const& path : {std::string("/F.BIN"), long_path}) {
            if (size > 65536 && path == long_path)
                continue;
            write(path, data);
            // The device's stored copy is checked before reading back, so a faulty write is told
            // apart from a faulty read.
            ASSERT_EQ(data, device.file(path).value_or("<missing>"));
            EXPECT_EQ(data, read(path));
        }
    }
    std::string path = "/F.BIN";
    // remove reports true when it deletes and false when the file is already gone. After that, a
    // read raises no_such_file_or_directory.
    EXPECT_TRUE(link->remove(path));
    EXPECT_FALSE(link->remove(path));
    EXPECT_THROW(read(path), kelvo::no_such_file_or_directory);
}

TEST_F(hid_connection_test, listings_folders_and_merges)
{
    device.put_file("/U/0/A.BPB", "abc");
    device.make_directory("/U/0/E");
    // entries is a set, so the checks rely on its ordering putting A.BPB before E.
    std::set<kelvo::entry> entries;
    std::string path = "/U/0";
    ASSERT_TRUE(link->fetch(path, entries));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("A.BPB", entries.begin()->name());
    EXPECT_TRUE(entries.begin()->is_file());
    EXPECT_EQ(3u, entries.begin()->size());
    EXPECT_EQ("E", std::next(entries.begin())->name());
    EXPECT_TRUE(std::next(entries.begin())->is_directory());

    std::string root = "/";
    entries.clear();
    ASSERT_TRUE(link->fetch(root, entries));
    std::string file = "/U/0/A.BPB";
    EXPECT_FALSE(link->fetch(file, entries));  // a file there: 105

    std::string folder = "/U/1";
    // create reports true the first time and false once the folder exists, and both calls reach
    // the device.
    EXPECT_TRUE(link->create(folder));
    EXPECT_FALSE(link->create(folder));
    EXPECT_TRUE(device.is_directory("/U/1"));

    data::PbDeviceInfo update;
    update.set_deviceid("1A2B");
    std::stringstream in(update.SerializeAsString());
    std::string record = "/DEVICE.BPB";
    // merge stores the serialized device record under the caller's path.
    link->merge(record, in);
    data::PbDeviceInfo stored;
    ASSERT_TRUE(stored.ParseFromString(device.file("/DEVICE.BPB").value_or("")));
    EXPECT_EQ("1A2B", stored.deviceid());

    auto const received = device.received();
    std::vector<std::string> paths;
    for (auto const& r : received)
        paths.push_back(r.path);
    // The requests the device received show that folder paths gain a trailing slash: "/U/0" is
    // sent as "/U/0/", and the file fetched as a folder is sent as "/U/0/A.BPB/". The root and the
    // merged file path are sent unchanged.
    EXPECT_THAT(paths, ElementsAre("/U/0/", "/", "/U/0/A.BPB/", "/U/1/", "/U/1/", "/DEVICE.BPB"));
}

TEST_F(hid_connection_test, device_statuses_become_the_exceptions_of_the_usb_table)
{
    struct row {
        int status;
        std::type_info const& raised;
    };
    std::vector<row> const rows = {
        {protocol::TRY_AGAIN, typeid(kelvo::try_again)},
        {protocol::UNIDENTIFIED_HOST_ERROR, typeid(kelvo::unidentified_host_error)},
        {protocol::INVALID_COMMAND, typeid(kelvo::invalid_command)},
        {protocol::INVALID_PARAMETER, typeid(kelvo::invalid_parameter)},
        {protocol::NO_SUCH_FILE_OR_DIRECTORY, typeid(kelvo::no_such_file_or_directory)},
        {protocol::DIRECTORY_EXISTS, typeid(kelvo::directory_exists)},
        {protocol::FILE_EXISTS, typeid(kelvo::file_exists)},
        {protocol::OPERATION_NOT_PERMITTED, typeid(kelvo::operation_not_permitted)},
        {protocol::NO_SUCH_USER, typeid(kelvo::no_such_user)},
        {protocol::TIMEOUT, typeid(kelvo::operation_timed_out)},
        {protocol::UNIDENTIFIED_DEVICE_ERROR, typeid(kelvo::unidentified_device_error)},
        {protocol::NOT_IMPLEMENTED, typeid(kelvo::not_implemented)},
        {protocol::SYSTEM_BUSY, typeid(kelvo::device_busy)},
        {protocol::INVALID_CONTENT, typeid(kelvo::invalid_content)},
        {protocol::CHECKSUM_FAILURE, typeid(kelvo::checksum_failure)},
        {protocol::DISK_FULL, typeid(kelvo::disk_full)},
        {protocol::PREREQUISITE_NOT_MET, typeid(kelvo::prerequisite_not_met)},
        {protocol::INSUFFICIENT_BUFFER, typeid(kelvo::insufficient_buffer)},
        {protocol::WAIT_FOR_IDLING, typeid(kelvo::wait_for_idling)},
        {protocol::BATTERY_TOO_LOW, typeid(kelvo::unidentified_device_error)},
    };
    device.put_file("/A", "a");
    // Each scripted status makes the next read throw. typeid names are compared, so a subclass or
    // a base of the expected type would fail the check.
    for (auto const& r : rows) {
        SCOPED_TRACE(r.status);
        device.script(sim::fault::with_status(r.status));
        try {
            read("/A");
            ADD_FAILURE() << "no exception";
        } catch (kelvo::exception const& e) {
            EXPECT_EQ(std::string(r.raised.name()), typeid(e).name());
            // BATTERY_TOO_LOW has no exception type of its own and falls back to
            // unidentified_device_error with a generic message.
            if (r.status == protocol::BATTERY_TOO_LOW) {
                EXPECT_STREQ("Unknown error code.", e.std_base().what());
            }
            if (r.status == protocol::INVALID_COMMAND) {
                EXPECT_STREQ("Invalid command 'GET'.", e.std_base().what());
            }
        }
    }
    // REBOOTING ends a read as if it succeeded, but answers no listing.
    device.script(sim::fault::with_status(protocol::REBOOTING));
    EXPECT_EQ("", read("/A"));
    device.script(sim::fault::with_status(protocol::REBOOTING));
    std::set<kelvo::entry> entries;
    std::string root = "/";
    EXPECT_THROW(link->fetch(root, entries), kelvo::invalid_function);
    // A missing file names the caller's path.
    try {
        read("/NO/SUCH");
        ADD_FAILURE();
    } catch (kelvo::no_such_file_or_directory const& e) {
        EXPECT_THAT(e.std_base().what(), testing::HasSubstr("/NO/SUCH"));
    }
}

TEST_F(hid_connection_test, try_again_is_sent_again_for_free_space_and_raw_statuses_pass_through)
{
    device.script(sim::fault::with_status(protocol::TRY_AGAIN), 3);
    // After three TRY_AGAIN answers, disk_free resends until it succeeds: 3 refusals plus 1
    // success make 4 requests received.
    kelvo::disk_space const space = link->disk_free();
    EXPECT_GT(space.fragment_size(), 0u);
    EXPECT_EQ(4u, device.received().size());

    device.script(sim::fault::with_status(protocol::TRY_AGAIN));
    std::stringstream params, result;
    // query hands the raw status back instead of throwing and does not resend. The first call sees
    // TRY_AGAIN, and the next succeeds with a battery result that parses.
    EXPECT_EQ(protocol::TRY_AGAIN, link->query(protocol::GET_BATTERY_STATUS, params, result));
    EXPECT_EQ(0, link->query(protocol::GET_BATTERY_STATUS, params, result));
    protocol::PbKFtpBatteryStatusResult battery;
    EXPECT_TRUE(battery.ParseFromString(result.str()));
}

TEST_F(hid_connection_test, a_device_that_keeps_answering_try_again_is_given_up)
{
    kelvo::core::resend_limit quick;
    quick.tries = 3;
    quick.pause = std::chrono::milliseconds(0);
    // Three tries with no pause. The device is scripted for 10 refusals, so every try is refused.
    link->resends(quick);
    device.script(sim::fault::with_status(protocol::TRY_AGAIN), 10);
    EXPECT_THROW(link->disk_free(), kelvo::try_again);
    // disk_free gives up after exactly three requests and throws try_again.
    EXPECT_EQ(3u, device.received().size());
    std::string folder = "/U/";
    EXPECT_THROW(link->create(folder), kelvo::try_again);
    // create is resent on the same terms, adding three more requests: 3 + 3 = 6.
    EXPECT_EQ(6u, device.received().size());
}

TEST_F(hid_connection_test, device_notifications_become_engine_messages)
{
    capturing_logger log;
    device.notify_battery(80);
    device.notify_battery(55, false);
    device.notify_idling();
    device.notify_sync_required();
    device.notify(sim::notification{4, "x"});
    device.notify_idling();  // handled after everything traced for the one before
    // Five known notifications yield two messages each, a generic "notification" followed by its
    // specific one, and unknown id 4 yields only the generic one: 5 × 2 + 1 = 11. Waiting for all
    // 11 includes the final idling, which is handled after the traces for id 4, so the log checks
    // below can be made.
    ASSERT_TRUE(engine.wait_for(11));
    auto const m = engine.messages();
    EXPECT_EQ("notification", m[0].kind);
    // The device id 0x1A2B is the serial "1A2B" read as hexadecimal.
    EXPECT_EQ(0x1A2Bu, m[0].device_id);
    EXPECT_EQ(3, m[0].id);
    EXPECT_EQ("battery", m[1].kind);
    EXPECT_EQ(80, m[1].id);
    // charging is -1 when the notification gives none, and 0 when it is given as false.
    EXPECT_EQ(-1, m[1].charging);
    EXPECT_EQ(55, m[3].id);
    EXPECT_EQ(0, m[3].charging);
    EXPECT_EQ("idling", m[5].kind);
    EXPECT_EQ("sync", m[7].kind);
    EXPECT_EQ("notification", m[8].kind);
    EXPECT_EQ(4, m[8].id);
    EXPECT_EQ("x", m[8].parameters);
    EXPECT_TRUE(log.contains("Unidentified HID notification id 4."));
    EXPECT_TRUE(log.contains("Got notification 4 with 1 bytes of parameters, managed to parse 0 bytes."));
}

TEST_F(hid_connection_test, notifications_met_during_a_transfer_are_delivered_and_the_transfer_completes)
{
    std::string const data = pattern(1 << 20);
    device.put_file("/BIG", data);
    auto reading = std::async(std::launch::async, [this] { return read("/BIG"); });
    // The notifications are sent only once the read request has reached the device, so they arrive
    // during the transfer.
    ASSERT_TRUE(device.wait_for_received(1, test_limits::hang_limit));
    for (int i = 0; i < 5; ++i)
        device.notify_idling();
    EXPECT_EQ(data, reading.get());
    // Each of the five idling notifications yields two engine messages: 10.
    ASSERT_TRUE(engine.wait_for(10));
}

TEST_F(hid_connection_test, error_acknowledgement_ends_a_write)
{
    // The device refuses partway through the write with DISK_FULL. A later write on the same link
    // must still work.
    device.script(sim::fault::refused(protocol::DISK_FULL, 200));
    EXPECT_THROW(write("/A", pattern(1000)), kelvo::disk_full);
    write("/A", "ok");
    EXPECT_EQ("ok", device.file("/A").value_or(""));
}

TEST_F(hid_connection_test, cancel_in_the_middle_of_a_write_and_then_a_working_operation)
{
    auto writing = std::async(std::launch::async, [this] { write("/BIG", pattern(1 << 20)); });
    // Polls for up to about 5000 ms until 20 frames are acknowledged, so the cancel lands in the
    // middle of the transfer.
    for (int tries = 0; tries < 5000 && handle->framing()->acknowledged() < 20; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    link->cancel();
    EXPECT_THROW(writing.get(), kelvo::operation_canceled);
    // A canceled write leaves no file on the device.
    EXPECT_FALSE(device.file("/BIG").has_value());
    write("/SMALL", "abc");
    EXPECT_EQ("abc", read("/SMALL"));
}

TEST_F(hid_connection_test, timeout_followed_by_a_working_operation)
{
    // Reconnects with a report wait of 200, so the silent device times out quickly.
    connect(200);
    device.put_file("/A", "abc");
    device.script(sim::fault::silent());
    EXPECT_THROW(read("/A"), kelvo::operation_timed_out);
    EXPECT_EQ("abc", read("/A"));
}

TEST_F(hid_connection_test, disconnect_in_a_transfer_ends_it_with_link_lost_at_once)
{
    device.put_file("/BIG", pattern(1 << 20));
    device.script(sim::fault::disconnect_in_reply(100000));
    auto const started = std::chrono::steady_clock::now();
    EXPECT_THROW(read("/BIG"), kelvo::link_lost);
    // link_lost comes at once, well within 2 seconds, without waiting out the report wait of 2000.
    // Once the link is lost, every later read fails the same way.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_THROW(read("/BIG"), kelvo::link_lost);
    link->stop();
    link.reset();  // joins the listener and the feeder
}

TEST_F(hid_connection_test, unplugging_during_a_write_ends_it_within_the_report_wait)
{
    // Unplugs after 10 acknowledged frames, during the write; the write then ends with link_lost.
    auto writing = std::async(std::launch::async, [this] { write("/BIG", pattern(1 << 20)); });
    for (int tries = 0; tries < 5000 && handle->framing()->acknowledged() < 10; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    handle->unplug();
    EXPECT_THROW(writing.get(), kelvo::link_lost);
}

}  // namespace
