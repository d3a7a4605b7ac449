// The results of the session's device operations, parsed from records and
// replies that protoc encoded, and their parse failures.
#include "kelvo/bad_data.hpp"
#include "kelvo/bad_response.hpp"
#include "kelvo/no_such_file_or_directory.hpp"
#include "kelvo/time_zone.hpp"
#include "operations_fixture.hpp"

namespace {

class results : public operations_fixture {
protected:
    // Stores protoc's encoding of text as the file /DEVICE.BPB, which info() reads; a later call
    // replaces the earlier file.
    void device_record(std::string const& text)
    {
        link.add_file("/DEVICE.BPB", encoded("device.proto", "data.PbDeviceInfo", text));
    }

    void reply(int query, char const* message, std::string const& text)
    {
        // Scripts the next answer to that query number with status 0 and an encoded body.
        link.script_query(query, 0, encoded("kftp_response.proto", message, text));
    }

    static void expect_no_numbers(kelvo::version const& v)
    {
        // All three numbers undefined and an empty specifier: what info() gives for a version
        // field absent from the record.
        EXPECT_EQ(v.major(), kelvo::version::undefined());
        EXPECT_EQ(v.minor(), kelvo::version::undefined());
        EXPECT_EQ(v.patch(), kelvo::version::undefined());
        EXPECT_EQ(v.specifier(), "");
    }

    // The text of the exception that `call` throws, which must be of class E.
    template <class E, class Call>
    static std::string failure_of(Call call)
    {
        // An exception of any type other than E leaves this function and fails the test on its
        // own; no exception at all records a failure and returns "".
        try {
            call();
        } catch (E const& thrown) {
            return thrown.what();
        }
        ADD_FAILURE() << "nothing thrown";
        return {};
    }
};

}  // namespace

TEST_F(results, info_of_an_empty_record_is_the_default)
{
    // An empty file parses as a record with nothing set, so every field takes its default.
    link.add_file("/DEVICE.BPB", "");
    kelvo::device_info const info = api.info();
    EXPECT_EQ(info.model(), "");
    EXPECT_EQ(info.product_color(), "");
    EXPECT_EQ(info.product_design(), "");
    expect_no_numbers(info.bootloader());
    expect_no_numbers(info.platform());
    expect_no_numbers(info.firmware());
}

TEST_F(results, info_takes_six_fields_and_only_those_present)
{
    // Only model, color, design and the three versions are read; string() joins the numbers with
    // dots and adds "-specifier" when one is set, so 1, 2, 3 and "rc1" give "1.2.3-rc1".
    device_record("model_name: \"Trail\" device_version { major: 1 minor: 2 patch: 3 specifier: \"rc1\" }");
    kelvo::device_info info = api.info();
    EXPECT_EQ(info.model(), "Trail");
    EXPECT_EQ(info.firmware().string(), "1.2.3-rc1");
    EXPECT_EQ(info.firmware().specifier(), "rc1");
    expect_no_numbers(info.bootloader());
    expect_no_numbers(info.platform());

    device_record("model_name: \"M\" product_color: \"red\"");
    info = api.info();
    EXPECT_EQ(info.model(), "M");
    EXPECT_EQ(info.product_color(), "red");
    EXPECT_EQ(info.product_design(), "");
    expect_no_numbers(info.firmware());

    // deviceID, display_shape and sub_component_info are present here but no accessor reflects
    // them.
    device_record("bootloader_version { major: 1 minor: 0 patch: 12 } platform_version { major: 2 minor: 1 patch: 0 }"
                  " device_version { major: 3 minor: 2 patch: 7 } product_design: \"classic\" deviceID: \"0012ABCD\""
                  " display_shape: FULLY_ROUND sub_component_info { name: \"bt\" }");
    info = api.info();
    EXPECT_EQ(info.bootloader().string(), "1.0.12");
    EXPECT_EQ(info.platform().string(), "2.1.0");
    EXPECT_EQ(info.firmware().string(), "3.2.7");
    EXPECT_EQ(info.firmware().specifier(), "");
    EXPECT_EQ(info.product_design(), "classic");
    // model_name is absent in this record, so the previous record's "M" is not kept.
    EXPECT_EQ(info.model(), "");

    auto const reads = sent();
    ASSERT_FALSE(reads.empty());
    // The last thing sent was a read of the record file.
    EXPECT_EQ(reads.back().op, op::read);
    EXPECT_EQ(reads.back().path, "/DEVICE.BPB");
}

TEST_F(results, info_of_a_record_that_does_not_parse)
{
    // device_version { major: 1 minor: 2 } without its required patch
    link.add_file("/DEVICE.BPB", std::string("\x3a\x05Trail\x1a\x04\x08\x01\x10\x02", 13));
    EXPECT_EQ(failure_of<kelvo::bad_data>([&] { api.info(); }), "Bad data.");

    // A lone byte that does not parse gives the same bad_data text as a missing required field.
    link.add_file("/DEVICE.BPB", "\xff");
    EXPECT_EQ(failure_of<kelvo::bad_data>([&] { api.info(); }), "Bad data.");

    // A separate session over a link without the file, so the read itself fails rather than the
    // parse.
    kelvo::core::session other(2);
    fake_connection empty_device;
    other.add(&empty_device, false);
    EXPECT_THROW(other.info(), kelvo::no_such_file_or_directory);
}

TEST_F(results, clocks)
{
    reply(4, "protocol.PbKFtpGetLocalTimeResult",
          "date { year: 2024 month: 5 day: 31 } time { hour: 12 minute: 30 seconds: 15 millis: 250 } tz_offset: -120");
    kelvo::local_time const local = api.user_time();
    EXPECT_EQ(local.date.year, 2024u);
    EXPECT_EQ(local.date.month, 5);
    EXPECT_EQ(local.date.day, 31);
    EXPECT_EQ(local.time.hour, 12);
    EXPECT_EQ(local.time.minute, 30);
    EXPECT_EQ(local.time.second, 15);
    EXPECT_EQ(local.time.millisecond, 250);
    EXPECT_EQ(local.time_zone, -120);

    reply(4, "protocol.PbKFtpGetLocalTimeResult", "date { year: 2024 month: 5 day: 31 } time { hour: 1 minute: 2 seconds: 3 }");
    // With tz_offset absent the result carries no_timezone(), not 0.
    EXPECT_EQ(api.user_time().time_zone, kelvo::no_timezone());

    // Both values of trusted are read back, so false is not confused with an absent field.
    for (bool const trusted : {true, false}) {
        reply(2, "protocol.PbKFtpGetSystemTimeResult",
              std::string("date { year: 2023 month: 1 day: 2 } time { hour: 3 minute: 4 seconds: 5 } trusted: ") +
                  (trusted ? "true" : "false"));
        kelvo::universal_time const system = api.system_time();
        EXPECT_EQ(system.trusted, trusted);
        EXPECT_EQ(system.date.day, 2);
        EXPECT_EQ(system.time.second, 5);
    }
}

TEST_F(results, queries_with_a_result)
{
    reply(8, "protocol.PbKFtpBatteryStatusResult", "battery_status: 57");
    kelvo::battery_status battery = api.battery_status();
    EXPECT_EQ(battery.percent(), 57);
    // charging absent gives has_charging() false; present and false gives has_charging() true with
    // is_charging() false.
    EXPECT_FALSE(battery.has_charging());

    reply(8, "protocol.PbKFtpBatteryStatusResult", "battery_status: 80 charging: false");
    battery = api.battery_status();
    EXPECT_EQ(battery.percent(), 80);
    EXPECT_TRUE(battery.has_charging());
    EXPECT_FALSE(battery.is_charging());

    reply(11, "protocol.PbKFtpGetInactivityPreAlertResult", "inactivity_pre_alert_on: true");
    EXPECT_TRUE(api.inactivity_status());
    reply(11, "protocol.PbKFtpGetInactivityPreAlertResult", "inactivity_pre_alert_on: false");
    EXPECT_FALSE(api.inactivity_status());

    reply(10, "protocol.PbKFtpDiskSpaceResult", "fragment_size: 4096 total_fragments: 5000000000 free_fragments: 7");
    kelvo::disk_space const space = api.cleanup_disk(1);
    EXPECT_EQ(space.fragment_size(), 4096u);
    // A count above 32 bits is returned whole.
    EXPECT_EQ(space.total_fragments(), 5000000000u);
    EXPECT_EQ(space.free_fragments(), 7u);
    reply(10, "protocol.PbKFtpDiskSpaceResult", "fragment_size: 4096 total_fragments: 0 free_fragments: 0");
    // A reply with zero total fragments is rejected as bad_response.
    EXPECT_THROW(api.cleanup_disk(1), kelvo::bad_response);

    unsigned char const nonce[16] = {};
    link.script_query(6, 0, encoded("kftp_response.proto", "protocol.PbKFtpGenerateChallengeTokenResult",
                                    "token: \"\\000\\001twenty-byte-token\\377\""));
    // The expected string is built with an explicit length of 20, so the leading zero bytes and
    // the last byte count as part of the token.
    EXPECT_EQ(api.generate_challenge_token(1, nonce), std::string("\0\1twenty-byte-token\xff", 20));
}

TEST_F(results, replies_that_do_not_parse)
{
    unsigned char const nonce[16] = {};
    struct failure_case {
        int query;
        std::function<void()> call;
        char const* text;
    } const cases[] = {
        {4, [&] { api.user_time(); }, "Bad response: Failed to parse local time information.."},
        {2, [&] { api.system_time(); }, "Bad response: Failed to parse system time information.."},
        {8, [&] { api.battery_status(); }, "Bad response."},
        {11, [&] { api.inactivity_status(); }, "Bad response."},
        {10, [&] { api.cleanup_disk(1); }, "Bad response."},
        {6, [&] { api.generate_challenge_token(1, nonce); },
         "Bad response: Failed to parse challenge token from result.."},
    };
    for (auto const& row : cases) {
        SCOPED_TRACE(row.text);
        // An empty body lacks the required fields; each call gets its own scripted answer.
        link.script_query(row.query, 0, "");      // required fields missing
        EXPECT_EQ(failure_of<kelvo::bad_response>(row.call), row.text);
        // A single byte that starts a field without its value, which must fail the same way.
        link.script_query(row.query, 0, "\x0a");  // truncated
        EXPECT_EQ(failure_of<kelvo::bad_response>(row.call), row.text);
    }
}

TEST_F(results, timestamp_is_never_known)
{
    // timestamp() answers 0 without sending anything to the device.
    EXPECT_EQ(api.timestamp(), 0);
    EXPECT_TRUE(sent().empty());
}
