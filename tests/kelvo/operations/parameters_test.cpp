// The parameters each session operation sends, read back by protoc.
#include <functional>

#include "kelvo/exception.hpp"
#include "kelvo/time_zone.hpp"
#include "operations_fixture.hpp"

namespace {

// The date and time match local_date_time, so the rows using this differ only in tz_offset.
kelvo::local_time local_at(std::int32_t time_zone)
{
    kelvo::local_time t;
    t.date = {2024, 5, 31};
    t.time = {23, 59, 58, 999};
    t.time_zone = time_zone;
    return t;
}

// Holds zero bytes and bytes above 0x7F, so its row shows all 16 bytes travel rather than a string
// cut short at the first zero.
unsigned char const nonce[16] = {'n', 'o', 'n', 'c', 'e', 0, 1, 2, 0x7F, 0x80, 0xFE, 0xFF, 'x', 'y', 'z', '!'};

// The protoc text of local_at's date and time, which the time-zone rows extend.
char const* const local_date_time = "date { year: 2024 month: 5 day: 31 } time { hour: 23 minute: 59 seconds: 58 millis: 999 }";

// sent_as and id name the fake link's operation and the number it was sent under; schema and
// message tell protoc how to read the bytes; a null message means the call must send no bytes at
// all.
struct parameters_case {
    char const* what;
    std::function<void(kelvo::session&)> call;
    fake_connection::operation sent_as;
    int id;
    char const* schema;
    char const* message;
    std::string decoded;  // as protoc prints it; "" for no bytes at all
};

using op = fake_connection::operation;

// Rows for one call show its rules: a description is sent only with completed false,
// stop_sync(true, text) drops the text and a null description acts like stop_sync(); offsets 840
// and -720 travel while 841 and no_timezone() send no tz_offset.
std::vector<parameters_case> const cases = {
    {"reset, all false", [](kelvo::session& s) { s.reset(false, false, false); }, op::advertise, 2,
     "kftp_notification.proto", "protocol.PbKFtpFactoryResetParams",
     "sleep: false do_factory_defaults: false ota_fwupdate: false"},
    {"reset, all true", [](kelvo::session& s) { s.reset(true, true, true); }, op::advertise, 2,
     "kftp_notification.proto", "protocol.PbKFtpFactoryResetParams",
     "sleep: true do_factory_defaults: true ota_fwupdate: true"},
    {"start_sync", [](kelvo::session& s) { s.start_sync(); }, op::advertise, 0, nullptr, nullptr, ""},
    {"stop_sync()", [](kelvo::session& s) { s.stop_sync(); }, op::advertise, 1, "kftp_notification.proto",
     "protocol.PbKFtpStopSyncParams", "completed: true"},
    {"stop_sync(false)", [](kelvo::session& s) { s.stop_sync(false); }, op::advertise, 1, "kftp_notification.proto",
     "protocol.PbKFtpStopSyncParams", "completed: false"},
    {"stop_sync(description)", [](kelvo::session& s) { s.stop_sync("cable pulled"); }, op::advertise, 1,
     "kftp_notification.proto", "protocol.PbKFtpStopSyncParams", "completed: false description: \"cable pulled\""},
    {"stop_sync(null description)", [](kelvo::session& s) { s.stop_sync(static_cast<char const*>(nullptr)); },
     op::advertise, 1, "kftp_notification.proto", "protocol.PbKFtpStopSyncParams", "completed: true"},
    {"stop_sync(true, description)", [](kelvo::session& s) { s.stop_sync(true, "done"); }, op::advertise, 1,
     "kftp_notification.proto", "protocol.PbKFtpStopSyncParams", "completed: true"},
    {"stop_sync(false, description)", [](kelvo::session& s) { s.stop_sync(false, "lost"); }, op::advertise, 1,
     "kftp_notification.proto", "protocol.PbKFtpStopSyncParams", "completed: false description: \"lost\""},
    {"enable_adb(true)", [](kelvo::session& s) { s.enable_adb(true); }, op::query, 9, "kftp_request.proto",
     "protocol.PbKFtpSetAdbModeParams", "enable: true"},
    {"enable_adb(false)", [](kelvo::session& s) { s.enable_adb(false); }, op::query, 9, "kftp_request.proto",
     "protocol.PbKFtpSetAdbModeParams", "enable: false"},
    {"user time, offset 840", [](kelvo::session& s) { s.user_time(local_at(840)); }, op::query, 3,
     "kftp_request.proto", "protocol.PbKFtpSetLocalTimeParams", std::string(local_date_time) + " tz_offset: 840"},
    {"user time, offset -720", [](kelvo::session& s) { s.user_time(local_at(-720)); }, op::query, 3,
     "kftp_request.proto", "protocol.PbKFtpSetLocalTimeParams", std::string(local_date_time) + " tz_offset: -720"},
    {"user time, offset 841", [](kelvo::session& s) { s.user_time(local_at(841)); }, op::query, 3,
     "kftp_request.proto", "protocol.PbKFtpSetLocalTimeParams", local_date_time},
    {"user time, no offset", [](kelvo::session& s) { s.user_time(local_at(kelvo::no_timezone())); }, op::query, 3,
     "kftp_request.proto", "protocol.PbKFtpSetLocalTimeParams", local_date_time},
    {"user time out of range travels unchanged",
     [](kelvo::session& s) {
         // Month 13, day 0 and hour 25 appear in the decoded bytes, so no range check runs before
         // sending.
         kelvo::local_time t;
         t.date = {2024, 13, 0};
         t.time = {25, 0, 0, 0};
         s.user_time(t);
     },
     op::query, 3, "kftp_request.proto", "protocol.PbKFtpSetLocalTimeParams",
     "date { year: 2024 month: 13 day: 0 } time { hour: 25 minute: 0 seconds: 0 millis: 0 }"},
    {"system time",
     [](kelvo::session& s) {
         kelvo::universal_time t;
         t.date = {2023, 12, 31};
         t.time = {7, 8, 9, 10};
         // trusted is carried into the message next to date and time.
         t.trusted = true;
         s.system_time(t);
     },
     op::query, 1, "kftp_request.proto", "protocol.PbKFtpSetSystemTimeParams",
     "date { year: 2023 month: 12 day: 31 } time { hour: 7 minute: 8 seconds: 9 millis: 10 } trusted: true"},
    {"cleanup_disk", [](kelvo::session& s) { s.cleanup_disk(5000000000ULL); }, op::query, 10, "kftp_request.proto",
     "protocol.PbKFtpCleanupDiskSpaceParams", "required_bytes: 5000000000"},
    {"battery_status", [](kelvo::session& s) { s.battery_status(); }, op::query, 8, nullptr, nullptr, ""},
    {"inactivity_status", [](kelvo::session& s) { s.inactivity_status(); }, op::query, 11, nullptr, nullptr, ""},
    {"user_time()", [](kelvo::session& s) { s.user_time(); }, op::query, 4, nullptr, nullptr, ""},
    {"system_time()", [](kelvo::session& s) { s.system_time(); }, op::query, 2, nullptr, nullptr, ""},
    {"challenge token", [](kelvo::session& s) { s.generate_challenge_token(7, nonce); }, op::query, 6,
     "kftp_request.proto", "protocol.PbKFtpGenerateChallengeTokenParams",
     "user_id: 7 nonse: \"nonce\\000\\001\\002\\177\\200\\376\\377xyz!\""},
};

using parameters = operations_fixture;

}  // namespace

TEST_F(parameters, each_operation_sends_its_message_once)
{
    for (parameters_case const& row : cases) {
        SCOPED_TRACE(row.what);
        // A fresh link and session per row, so each count of messages starts at zero and rows
        // cannot see each other's sends.
        fake_connection device;
        kelvo::core::session fresh(1);
        fresh.add(&device, false);
        try {
            // The link's default answer may make the call throw; the row still checks what was
            // sent.
            row.call(fresh);  // whatever the device answers, only what was sent counts
        } catch (kelvo::exception const&) {
        }

        auto const messages = device.sent_messages();
        // One message per call: no row may send again or send extra requests.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].op, row.sent_as);
        EXPECT_EQ(messages[0].id, row.id);
        if (!row.message) {
            // Calls without parameters must send an empty body, not an encoded empty message.
            EXPECT_EQ(messages[0].bytes, "");
            continue;
        }
        // protoc decodes the bytes and prints them on one line, which must match the row's text
        // exactly.
        EXPECT_EQ(decoded(row.schema, row.message, messages[0].bytes), row.decoded);
    }
}

TEST_F(parameters, stated_bytes_of_adb_mode)
{
    api.enable_adb(true);
    api.enable_adb(false);
    auto const messages = sent();
    ASSERT_EQ(messages.size(), 2u);
    // Fixes the exact bytes for both values, so false is sent as an explicit field, not left out.
    EXPECT_EQ(messages[0].bytes, std::string("\x08\x01", 2));
    EXPECT_EQ(messages[1].bytes, std::string("\x08\x00", 2));
}

TEST_F(parameters, every_resend_carries_the_same_parameters)
{
    // Two answers with status 2 followed by a success; the fixture allows up to 50 sends with no
    // pause, and the count of 3 below shows each status-2 answer led to one more send.
    link.script_query(10, 2);
    link.script_query(10, 2);
    link.script_query(10, 0,
                      encoded("kftp_response.proto", "protocol.PbKFtpDiskSpaceResult",
                              "fragment_size: 1 total_fragments: 2 free_fragments: 1"));
    api.cleanup_disk(42);
    auto const messages = sent();
    ASSERT_EQ(messages.size(), 3u);
    // Every send, first and repeated, decodes to the same parameter.
    for (auto const& message : messages)
        EXPECT_EQ(decoded("kftp_request.proto", "protocol.PbKFtpCleanupDiskSpaceParams", message.bytes),
                  "required_bytes: 42");
}
