/*
 * Runs each kftp_client file operation, query and raw request against a simulated device over a
 * loopback network_link, and checks both what the client returns and what the device recorded. The
 * parameterized suite builds its link from the device's server version, so every TEST_P runs once
 * per framing of write-type requests. last_operation() gives the command number and path the
 * device last received, compared with the constants below. A fault scripted on the device applies
 * to the next request, which is how the status and timeout cases are reached.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "device.pb.h"
#include "kelvo/dorvik/tcp_stream_pair_linux.hpp"
#include "kelvo/exceptions.hpp"
#include "kftp_notification.pb.h"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"
#include "network_link_fixture.hpp"
#include "support/hang_limit.hpp"

namespace {

// Command numbers as last_operation() reports them; the identification test compares its read of
// /DEVICE.BPB with 0 the same way.
constexpr int get = 0;
constexpr int put = 1;
constexpr int merge = 2;
constexpr int remove_command = 3;

// The byte sequence shifts by one every 251 bytes, so a dropped, doubled or misplaced frame shows
// up as different content, which a single repeated byte would hide.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Every file operation in each framing of write-type requests.
class KftpClientOperations : public ::testing::TestWithParam<char const*> {
protected:
    static sim::tcp_device_options options()
    {
        sim::tcp_device_options o;
        o.server_version = GetParam();
        return o;
    }

    // Built with each test's fixture, so every test starts with a fresh device and connection
    // speaking the parameter's server version.
    network_link link{options()};
};

// The identification test shows 2.1.0 selects the corrected protocol and 1.9.9 does not, so these
// two values cover both framings.
INSTANTIATE_TEST_SUITE_P(Framings, KftpClientOperations, ::testing::Values("2.1.0", "1.9.9"));

TEST_P(KftpClientOperations, FetchListsAFolder)
{
    auto& client = link.identified();
    link.device.put_file("/U/0/ID.BPB", "12345");
    link.device.make_directory("/U/0/E");
    std::string path = "/U/0";
    std::set<kelvo::entry> entries;
    EXPECT_TRUE(client.fetch(path, entries));
    // A directory fetch goes out as a get whose path gains a trailing slash; the root below is
    // already "/" and is sent unchanged.
    EXPECT_EQ(link.last_operation(), std::make_pair(get, std::string("/U/0/")));
    ASSERT_EQ(entries.size(), 2u);
    // The test expects the set to order the directory E before the file ID.BPB, so begin and
    // rbegin pick one of each.
    auto const folder = *entries.begin();
    auto const file = *entries.rbegin();
    EXPECT_EQ(folder.name(), "E");
    EXPECT_TRUE(folder.is_directory());
    EXPECT_EQ(file.name(), "ID.BPB");
    EXPECT_TRUE(file.is_file());
    EXPECT_EQ(file.size(), 5u);

    std::string root = "/";
    std::set<kelvo::entry> top;
    EXPECT_TRUE(client.fetch(root, top));
    EXPECT_EQ(link.last_operation(), std::make_pair(get, std::string("/")));
    EXPECT_EQ(top.count(kelvo::entry(kelvo::entry::directory, "U")), 1u);
}

TEST_P(KftpClientOperations, CreateRemoveAndTheirFailures)
{
    auto& client = link.identified();
    link.device.make_directory("/U/0");
    std::string path = "/U/0/NEW";
    EXPECT_TRUE(client.create(path));
    // Creating a directory is a put of the path with a trailing slash and, as checked two lines
    // on, an empty payload.
    EXPECT_EQ(link.last_operation(), std::make_pair(put, std::string("/U/0/NEW/")));
    EXPECT_TRUE(link.device.is_directory("/U/0/NEW"));
    EXPECT_EQ(link.device.received().back().message.payload, "");
    EXPECT_THROW(client.create(path), kelvo::directory_exists);

    // A scripted status 205 turns the next create into disk_full, the same exception the refused
    // write gets further down.
    link.device.script(sim::fault::with_status(205));
    std::string other = "/U/0/OTHER";
    EXPECT_THROW(client.create(other), kelvo::disk_full);

    EXPECT_TRUE(client.remove(path));
    EXPECT_EQ(link.last_operation(), std::make_pair(remove_command, std::string("/U/0/NEW")));
    EXPECT_FALSE(link.device.is_directory("/U/0/NEW"));
    EXPECT_THROW(client.remove(path), kelvo::no_such_file_or_directory);
}

TEST_P(KftpClientOperations, WriteReadAndMergeFilesOfManyFrames)
{
    auto& client = link.identified();
    link.device.make_directory("/U/0");
    // Sizes sit around the 16,383-byte full frame of the controller tests: empty, short, just
    // under and at one frame, and several frames.
    for (std::size_t size : {0u, 10u, 16371u, 16383u, 40000u, 100000u}) {
        auto const content = pattern(size);
        std::string path = "/U/0/S" + std::to_string(size) + ".BIN";
        std::istringstream in(content);
        client.write(path, in);
        EXPECT_EQ(link.last_operation(), std::make_pair(put, path));
        EXPECT_EQ(link.device.file(path).value_or("missing"), content) << size;
        std::stringstream out;
        client.read(path, out);
        EXPECT_EQ(out.str(), content) << size;
    }

    data::PbDeviceInfo update;
    update.set_model_name("Kelvo K1");
    // A merge sends a partial device-information message; the stored file keeps what the update
    // did not name, so the simulator's device id survives next to the new model name.
    std::istringstream merged(update.SerializePartialAsString());
    std::string info = "/DEVICE.BPB";
    client.merge(info, merged);
    EXPECT_EQ(link.last_operation(), std::make_pair(merge, info));
    data::PbDeviceInfo stored;
    ASSERT_TRUE(stored.ParsePartialFromString(link.device.file(info).value_or("")));
    EXPECT_EQ(stored.model_name(), "Kelvo K1");
    EXPECT_EQ(stored.deviceid(), "0012ABCD");
}

TEST_P(KftpClientOperations, DeviceStatusesThroughTheNetworkTable)
{
    auto& client = link.identified();
    std::string missing = "/U/0/MISSING.BPB";
    std::stringstream out;
    try {
        client.read(missing, out);
        FAIL();
    } catch (kelvo::no_such_file_or_directory const& thrown) {
        EXPECT_STREQ(thrown.what(), "Path '/U/0/MISSING.BPB' do not exists.");
    }

    link.device.put_file("/A.BIN", "abc");
    std::string path = "/A.BIN";
    // Status 2 has no mapping on this link, so it surfaces as bad_response with the unknown-code
    // text, never as try_again.
    link.device.script(sim::fault::with_status(2));
    try {
        client.read(path, out);
        FAIL();
    } catch (kelvo::try_again const&) {
        FAIL() << "TRY_AGAIN must not become try_again on this link";
    } catch (kelvo::bad_response const& thrown) {
        EXPECT_STREQ(thrown.what(), "Bad response: Unknown error code .");
    }

    // REBOOTING ends an operation normally.
    link.device.script(sim::fault::with_status(1));
    std::istringstream in("xyz");
    EXPECT_NO_THROW(client.write(path, in));

    // The device answers this multi-frame write with 205; the check after it expects the file to
    // still hold abc.
    link.device.script(sim::fault::refused(205, 0));
    std::istringstream large(pattern(50000));
    EXPECT_THROW(client.write(path, large), kelvo::disk_full);
    EXPECT_EQ(link.device.file(path).value_or(""), "abc");

    link.device.script(sim::fault::silent());
    EXPECT_THROW(client.read(path, out), kelvo::operation_timed_out);
}

TEST_P(KftpClientOperations, QueriesNotificationsAndRawRequests)
{
    auto& client = link.identified();
    auto const space = client.disk_free();
    EXPECT_EQ(space.fragment_size(), 4096u);
    EXPECT_EQ(space.total_fragments(), 262144u);
    // A disk without fragments is no answer to go by.
    link.device.update([](sim::device_state& state) { state.disk.total_fragments = 0; });
    EXPECT_THROW(client.disk_free(), kelvo::bad_response);
    link.device.update([](sim::device_state& state) { state.disk.total_fragments = 262144; });

    std::stringstream none;
    std::stringstream battery;
    EXPECT_EQ(client.query(protocol::GET_BATTERY_STATUS, none, battery), 0);
    protocol::PbKFtpBatteryStatusResult result;
    EXPECT_TRUE(result.ParseFromString(battery.str()));

    auto const before = link.device.received().size();
    std::stringstream start;
    EXPECT_EQ(client.advertise(protocol::START_SYNC, start), 0);
    // advertise only writes and reads no reply, as the controller test's single W shows, so the
    // test waits until the device has recorded the notification.
    ASSERT_TRUE(link.device.wait_for_received(before + 1, test_limits::hang_limit));
    auto const advertised = link.device.received().back().message;
    EXPECT_EQ(advertised.what, sim::request::kind::notification);
    EXPECT_EQ(advertised.id, protocol::START_SYNC);

    protocol::PbKFtpOperation operation;
    operation.set_command(protocol::PbKFtpOperation::PUT);
    operation.set_path("/RAW.BIN");
    // The header's length is its stream's put position.
    std::stringstream header;
    header << operation.SerializeAsString();
    std::stringstream reply;
    std::stringstream data("raw bytes");
    // The last argument picks a read-type request: false sends data as the body of a write, true
    // fills reply from the device's answer.
    EXPECT_EQ(client.request(header, reply, data, false), 0);
    EXPECT_EQ(link.device.file("/RAW.BIN").value_or(""), "raw bytes");

    operation.set_command(protocol::PbKFtpOperation::GET);
    std::stringstream read_header;
    read_header << operation.SerializeAsString();
    std::stringstream nothing;
    EXPECT_EQ(client.request(read_header, reply, nothing, true), 0);
    EXPECT_EQ(reply.str(), "raw bytes");

    operation.set_path("/NONE.BIN");
    std::stringstream missing_header;
    missing_header << operation.SerializeAsString();
    std::stringstream ignored;
    // A raw request returns the device's status instead of throwing: 103 for this missing path,
    // where read() of a missing path throws no_such_file_or_directory.
    EXPECT_EQ(client.request(missing_header, ignored, nothing, true), 103);
}

// disconnect() returns 0 and close() leaves the link usable: the read afterwards succeeds and the
// driver hears of no disconnection.
TEST(KftpClient, TypeNameAndALinkThatStaysOpen)
{
    network_link link;
    auto& client = link.identified();
    std::string text;
    EXPECT_TRUE(client.type(text));
    EXPECT_EQ(text, "TCP");
    EXPECT_TRUE(client.name(text));
    EXPECT_EQ(text, "Dorvik");
    EXPECT_EQ(client.disconnect(), 0);
    client.close();
    std::stringstream out;
    std::string path = "/DEVICE.BPB";
    EXPECT_NO_THROW(client.read(path, out));
    EXPECT_EQ(link.observer.disconnections(), 0);
}

TEST(KftpClient, IPv4LoopbackAndRefusedConnections)
{
    sim::tcp_device_options options;
    options.ipv4 = true;
    network_link link(options);
    auto& client = link.identified();
    EXPECT_EQ(client.device_id(), 0x12ABCDu);

    // The port is read before the server is destroyed, so the new client dials a loopback port
    // nothing listens on and start_client() throws link_lost.
    auto const port = link.server->port();
    link.server.reset();
    kelvo::dorvik::tcp_endpoint const closed{"127.0.0.1", port, 0};
    recording_engine_port engine;
    recording_observer observer;
    kelvo::dorvik::kftp_client refused(observer, std::make_unique<kelvo::dorvik::tcp_stream_pair_linux>(closed),
                                      engine, network_link::short_waits());
    EXPECT_THROW(refused.start_client(), kelvo::link_lost);
}

}  // namespace
