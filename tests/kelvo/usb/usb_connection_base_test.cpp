// The USB file operations and notification dispatch, over primitives that
// reach the simulated training computer directly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

#include "kelvo/exceptions.hpp"
#include "kelvo/usb/usb_connection_base.hpp"
#include "kftp_error.pb.h"
#include "kftp_notification.pb.h"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"
#include "sim/direct_link.hpp"
#include "sim/simulated_device.hpp"
#include "support/capturing_logger.hpp"
#include "support/recording_engine_port.hpp"

using testing::ElementsAre;

namespace {

// A USB link without framing to the simulated training computer: each
// primitive is one exchange with the device, whose status and data it hands
// back as they came. Records the request headers' commands and paths.
class sim_usb_link : public kelvo::usb::usb_connection_base {
public:
    // One scripted device answer: the status the primitive returns and the bytes it writes to the
    // caller's reply stream.
    struct answer {
        int status = 0;
        std::string reply;
    };

    // The serial is passed to the base, which derives device_id from it; the default serial reads
    // as 0xA1B2.
    explicit sim_usb_link(recording_engine_port& engine, std::string const& serial = "0000A1B2")
        : usb_connection_base(serial, engine)
    {
    }

    // The identity and lifecycle overrides never reach the device: type reports a fixed string,
    // name an empty one, and the rest succeed at once.
    bool type(std::string& out) const override { return out = "TEST", true; }
    bool name(std::string& out) const override { return out.clear(), true; }
    void cancel() override {}
    void revoke() override {}
    int advertise(int, std::stringstream&) override { return 0; }
    int disconnect() override { return 0; }
    void close() override {}

    // Records only the query id, not its parameters, then sends both to the device as one query
    // request.
    int query(int id, std::stringstream& params, std::stringstream& result) override
    {
        sent.push_back("query " + std::to_string(id));
        return exchange(sim::request::query(id, params.str()), result);
    }
    // Each read is recorded as its command number and path, then the header goes to the device
    // unchanged and the device's data lands in reply.
    int read2(std::stringstream& header, std::ostream& reply) override
    {
        record(header, "read");
        return exchange(sim::request::operation(header.str()), reply);
    }
    int write2(std::stringstream& header, std::istream& data) override
    {
        record(header, "write");
        // Drains the whole data stream before sending, so written accumulates every byte handed to
        // any write during the test.
        std::string const bytes(std::istreambuf_iterator<char>(data), {});
        written += bytes;
        // The device's reply to a write is discarded; only its status reaches the caller.
        std::stringstream dropped;
        return exchange(sim::request::operation(header.str(), bytes), dropped);
    }

    // The device answers the next exchanges with these, in order, instead
    // of what was scripted before.
    void script(std::vector<answer> const& answers)
    {
        // Clearing first means answers left over from an earlier script never leak into the next
        // exchange.
        device.clear_script();
        for (auto const& a : answers)
            device.script(sim::fault::answer(a.status, a.reply));
    }

    // Declared before wire_, which is built from it; members are constructed in declaration order,
    // so swapping the two would hand the link an unconstructed device.
    sim::simulated_device device;
    // One line per primitive call, in call order, such as "read 0 /U/0/" or "query 3"; tests count
    // its size to learn how many exchanges were made.
    std::vector<std::string> sent;
    std::string written;

private:
    void record(std::stringstream const& header, char const* how)
    {
        // The header is parsed as a protocol operation only to pull out its command and path for
        // the record.
        protocol::PbKFtpOperation operation;
        operation.ParseFromString(header.str());
        sent.push_back(std::string(how) + " " + std::to_string(operation.command()) + " " + operation.path());
    }
    int exchange(sim::request const& message, std::ostream& out)
    {
        // Reply data is written to out before the status is returned, so a caller sees the data
        // even with a failing status.
        auto const answered = wire_.send(message).reply;
        out << answered.data;
        return answered.status;
    }

    sim::direct_link wire_{device};
};

// Builds a serialized directory listing, as the device would send it, from name and size pairs.
std::string listing(std::vector<std::pair<std::string, unsigned>> const& entries)
{
    protocol::PbKFtpDirectory directory;
    for (auto const& [name, size] : entries) {
        auto* entry = directory.add_entries();
        entry->set_name(name);
        entry->set_size(size);
    }
    return directory.SerializeAsString();
}

// engine is declared before link because link is constructed from it.
class usb_connection_base_test : public testing::Test {
protected:
    recording_engine_port engine;
    sim_usb_link link{engine};
};

TEST_F(usb_connection_base_test, device_id_is_the_serial_read_as_hexadecimal)
{
    // The serial is read as hexadecimal from its start: "0000A1B2" gives 0xA1B2, "xyz" has no
    // digits and gives 0, and "  1F!2" skips the leading spaces and stops at '!' to give 0x1F.
    EXPECT_EQ(link.device_id(), 0xA1B2u);
    EXPECT_EQ(sim_usb_link(engine, "xyz").device_id(), 0u);
    EXPECT_EQ(sim_usb_link(engine, "  1F!2").device_id(), 0x1Fu);
}

TEST_F(usb_connection_base_test, folder_paths_get_one_slash_appended_except_the_root)
{
    // "/" is sent as is, "/U/0" gains a trailing slash, "/U/0/" gains a second one, and the empty
    // path becomes "/"; each fetch gets a fresh empty listing.
    for (std::string path : {"/", "/U/0", "/U/0/", ""}) {
        link.script({{0, listing({})}});
        kelvo::entries out;
        EXPECT_TRUE(link.fetch(path, out));
    }
    std::string folder = "/U/1";
    link.script({{0, ""}});
    // create writes with command 1 where fetch reads with command 0, and appends the same slash,
    // so "/U/1" goes out as "/U/1/".
    link.create(folder);
    EXPECT_THAT(link.sent, ElementsAre("read 0 /", "read 0 /U/0/", "read 0 /U/0//", "read 0 /", "write 1 /U/1/"));
}

TEST_F(usb_connection_base_test, listing_makes_folders_and_files_and_keeps_what_the_set_held)
{
    // "A/" becomes folder A, "B" a 10-byte file, and the nameless entry is dropped; Z, already in
    // the set, survives the fetch and type 2 reads back as a file.
    link.script({{0, listing({{"A/", 0}, {"B", 10}, {"", 3}})}});
    kelvo::entries out;
    out.insert(kelvo::entry(kelvo::entry::type_t(2), "Z", 1));
    std::string path = "/D";
    ASSERT_TRUE(link.fetch(path, out));
    std::vector<std::string> seen;
    for (auto const& e : out)
        seen.push_back(e.name() + (e.is_directory() ? " dir" : " file ") + (e.is_file() ? std::to_string(e.size()) : ""));
    EXPECT_THAT(seen, ElementsAre("A dir", "B file 10", "Z file 1"));
}

TEST_F(usb_connection_base_test, special_statuses_answer_false_and_try_again_repeats)
{
    std::string path = "/X";
    kelvo::entries out;
    // Exchange counts: fetch retries once past TRY_AGAIN and stops at FILE_EXISTS (2), create
    // stops at DIRECTORY_EXISTS (1), remove retries twice then stops (3), giving 6.
    link.script({{protocol::TRY_AGAIN, ""}, {protocol::FILE_EXISTS, ""}});
    EXPECT_FALSE(link.fetch(path, out));
    link.script({{protocol::DIRECTORY_EXISTS, ""}});
    EXPECT_FALSE(link.create(path));
    link.script({{protocol::TRY_AGAIN, ""}, {protocol::TRY_AGAIN, ""}, {protocol::NO_SUCH_FILE_OR_DIRECTORY, ""}});
    EXPECT_FALSE(link.remove(path));
    EXPECT_EQ(link.sent.size(), 6u);
}

TEST_F(usb_connection_base_test, a_device_that_keeps_answering_try_again_is_given_up)
{
    // Four tries with no pause keep the test fast; the limit applies to fetch and disk_free alike,
    // each sending four requests before throwing.
    kelvo::core::resend_limit quick;
    quick.tries = 4;
    quick.pause = std::chrono::milliseconds(0);
    link.resends(quick);
    std::string path = "/X";
    kelvo::entries out;
    link.script(std::vector<sim_usb_link::answer>(10, {protocol::TRY_AGAIN, ""}));
    EXPECT_THROW(link.fetch(path, out), kelvo::try_again);
    EXPECT_EQ(link.sent.size(), 4u);
    link.script(std::vector<sim_usb_link::answer>(10, {protocol::TRY_AGAIN, ""}));
    EXPECT_THROW(link.disk_free(), kelvo::try_again);
    EXPECT_EQ(link.sent.size(), 8u);
}

TEST_F(usb_connection_base_test, disk_free_repeats_on_try_again_and_parses_the_result)
{
    protocol::PbKFtpDiskSpaceResult space;
    space.set_fragment_size(4096);
    space.set_total_fragments(100);
    space.set_free_fragments(40);
    // The three answers with status 2 are resent and the fourth parses, so four requests go out
    // and bytes_free is 4096 × 40 = 163840.
    link.script({{2, ""}, {2, ""}, {2, ""}, {0, space.SerializeAsString()}});
    auto const got = link.disk_free();
    EXPECT_EQ(got.bytes_free(), 4096u * 40);
    EXPECT_EQ(link.sent.size(), 4u);
    // A reply that does not parse and one claiming 101 free of 100 total fragments are both
    // rejected as bad_response.
    link.script({{0, "\xff"}});
    EXPECT_THROW(link.disk_free(), kelvo::bad_response);
    space.set_free_fragments(101);
    link.script({{0, space.SerializeAsString()}});
    EXPECT_THROW(link.disk_free(), kelvo::bad_response);
}

TEST_F(usb_connection_base_test, statuses_of_reads_and_writes_go_through_the_table)
{
    std::string path = "/A/B.TXT";
    std::stringstream out, in("data");
    // Each status maps to its own outcome: TRY_AGAIN throws try_again, REBOOTING on a write is
    // accepted, DISK_FULL throws disk_full, and an unlisted code such as 209 throws
    // unidentified_device_error.
    link.script({{protocol::TRY_AGAIN, ""}});
    EXPECT_THROW(link.read(path, out), kelvo::try_again);
    link.script({{protocol::REBOOTING, ""}});
    EXPECT_NO_THROW(link.write(path, in));
    // The data that came with the failing status is still written to out, and the exception's
    // message names the path.
    link.script({{protocol::NO_SUCH_FILE_OR_DIRECTORY, "partial"}});
    try {
        link.read(path, out);
        FAIL();
    } catch (kelvo::no_such_file_or_directory const& e) {
        EXPECT_STREQ(e.what(), "Path '/A/B.TXT' do not exists.");
    }
    EXPECT_EQ(out.str(), "partial");
    link.script({{protocol::DISK_FULL, ""}});
    EXPECT_THROW(link.merge(path, in), kelvo::disk_full);
    link.script({{209, ""}});
    EXPECT_THROW(link.write(path, in), kelvo::unidentified_device_error);
}

TEST_F(usb_connection_base_test, rebooting_is_no_answer_to_an_operation_with_a_result)
{
    // fetch and disk_free need a result, so REBOOTING, accepted for a plain write, throws
    // invalid_function for them.
    std::string path = "/X";
    kelvo::entries out;
    link.script({{protocol::REBOOTING, ""}});
    EXPECT_THROW(link.fetch(path, out), kelvo::invalid_function);
    link.script({{protocol::REBOOTING, ""}});
    EXPECT_THROW(link.disk_free(), kelvo::invalid_function);
}

TEST_F(usb_connection_base_test, request_hands_back_the_raw_status)
{
    std::stringstream header, reply, data;
    // request does not repeat on TRY_AGAIN: each call consumes one scripted answer and returns its
    // status unchanged, whichever value the last argument has.
    link.script({{protocol::TRY_AGAIN, "x"}, {5, ""}});
    EXPECT_EQ(link.request(header, reply, data, true), protocol::TRY_AGAIN);
    EXPECT_EQ(link.request(header, reply, data, false), 5);
}

TEST_F(usb_connection_base_test, notifications_reach_the_engine_raw_first_then_by_id)
{
    capturing_logger log;
    protocol::PbKFtpBatteryStatusResult battery;
    battery.set_battery_status(80);
    // Seven notifications give twelve messages: each known id (three battery, idling, sync) yields
    // a raw message then a typed one, while the unknown id 5 and the unparsable battery payload
    // yield only the raw one.
    link.notification_in(protocol::BATTERY_STATUS, battery.SerializeAsString());
    battery.set_charging(false);
    link.notification_in(protocol::BATTERY_STATUS, battery.SerializeAsString());
    battery.set_charging(true);
    link.notification_in(protocol::BATTERY_STATUS, battery.SerializeAsString());
    link.notification_in(protocol::IDLING, "");
    link.notification_in(protocol::SYNC_REQUIRED, "");
    link.notification_in(5, "raw");
    link.notification_in(protocol::BATTERY_STATUS, "\xff");
    auto const m = engine.messages();
    ASSERT_EQ(m.size(), 12u);
    EXPECT_EQ(m[1].kind, "battery");
    // charging is -1 when unset and also for the second notification, sent with charging false;
    // only true arrives as 1, and id carries the battery percent.
    EXPECT_EQ(m[1].charging, -1);
    EXPECT_EQ(m[3].charging, -1);
    EXPECT_EQ(m[5].charging, 1);
    EXPECT_EQ(m[5].id, 80);
    EXPECT_EQ(m[7].kind, "idling");
    EXPECT_EQ(m[9].kind, "sync");
    EXPECT_EQ(m[10].kind, "notification");
    EXPECT_EQ(m[10].parameters, "raw");
    EXPECT_EQ(m[11].kind, "notification");
    // The unknown id is also written to the log.
    EXPECT_TRUE(log.contains("notification with id: 5"));
}

}  // namespace
