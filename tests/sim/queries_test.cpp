/*
 * Drives the simulated device's answers to kftp queries and host notifications through a direct
 * link. It covers clocks set and read back, and battery, disk and switch values taken from
 * device_state. It also covers challenge tokens, identification from the device record, refusals
 * with their statuses and no data, and the sync and reset notifications the device records.
 */
#include <gtest/gtest.h>

#include "device.pb.h"
#include "kftp_error.pb.h"
#include "kftp_notification.pb.h"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"
#include "sim/direct_link.hpp"
#include "sim/simulated_device.hpp"

namespace {

class queries_test : public ::testing::Test {
protected:
    // The result of a query that must succeed.
    template <typename Result>
    Result result_of(int id, std::string const& params = {})
    {
        // EXPECT rather than ASSERT, so a failing query names its id and the caller's checks still
        // run on the returned result.
        auto const got = link.query(id, params);
        EXPECT_EQ(got.reply.status, 0) << "query " << id;
        Result result;
        EXPECT_TRUE(result.ParseFromString(got.reply.data)) << "query " << id;
        return result;
    }

    sim::simulated_device device;
    sim::direct_link link{device};
};

// Sets 29 February of the given year, a date that exists only in leap years such as 2028 and 2032,
// with a fixed minute and second.
void set(PbDate& date, PbTime& time, unsigned year, unsigned hour)
{
    date.set_year(year);
    date.set_month(2);
    date.set_day(29);
    time.set_hour(hour);
    time.set_minute(1);
    time.set_seconds(2);
}

TEST_F(queries_test, keeps_the_clocks_the_host_sets)
{
    protocol::PbKFtpSetSystemTimeParams system;
    set(*system.mutable_date(), *system.mutable_time(), 2028, 23);
    system.set_trusted(false);
    ASSERT_EQ(link.query(protocol::SET_SYSTEM_TIME, system.SerializeAsString()).reply.status, 0);
    // Read back through the matching get query; the trusted flag, set false, must come back false.
    auto const now = result_of<protocol::PbKFtpGetSystemTimeResult>(protocol::GET_SYSTEM_TIME);
    EXPECT_EQ(now.date().year(), 2028u);
    EXPECT_EQ(now.time().hour(), 23u);
    EXPECT_FALSE(now.trusted());

    // A fresh device reports a zone offset, so its absence later shows that setting a local time
    // cleared it.
    EXPECT_TRUE(result_of<protocol::PbKFtpGetLocalTimeResult>(protocol::GET_LOCAL_TIME).has_tz_offset());
    protocol::PbKFtpSetLocalTimeParams local;
    set(*local.mutable_date(), *local.mutable_time(), 2032, 7);
    ASSERT_EQ(link.query(protocol::SET_LOCAL_TIME, local.SerializeAsString()).reply.status, 0);
    auto const here = result_of<protocol::PbKFtpGetLocalTimeResult>(protocol::GET_LOCAL_TIME);
    EXPECT_EQ(here.date().year(), 2032u);
    EXPECT_FALSE(here.has_tz_offset()) << "a local time without zone clears the offset";
}

TEST_F(queries_test, reports_battery_disk_and_switches_from_its_state)
{
    device.update([](sim::device_state& s) {
        s.battery.set_battery_status(57);
        s.battery.clear_charging();
        s.inactivity_pre_alert = true;
        s.disk.fragment_size = 1000;
        s.disk.total_fragments = 50;
    });
    // With 1000-byte fragments, the 1001-byte file takes two fragments, so 48 of 50 are expected
    // free. Asking cleanup for 4096 bytes is expected to free nothing more.
    device.put_file("/A", std::string(1001, 'a'));

    auto const battery = result_of<protocol::PbKFtpBatteryStatusResult>(protocol::GET_BATTERY_STATUS);
    EXPECT_EQ(battery.battery_status(), 57u);
    // clear_charging leaves the field unset, and the result must not carry it either.
    EXPECT_FALSE(battery.has_charging());
    EXPECT_TRUE(result_of<protocol::PbKFtpGetInactivityPreAlertResult>(protocol::GET_INACTIVITY_PRE_ALERT)
                    .inactivity_pre_alert_on());

    auto const space = result_of<protocol::PbKFtpDiskSpaceResult>(protocol::GET_DISK_SPACE);
    EXPECT_EQ(space.fragment_size(), 1000u);
    EXPECT_EQ(space.total_fragments(), 50u);
    EXPECT_EQ(space.free_fragments(), 48u);
    protocol::PbKFtpCleanupDiskSpaceParams cleanup;
    cleanup.set_required_bytes(4096);
    EXPECT_EQ(result_of<protocol::PbKFtpDiskSpaceResult>(protocol::CLEANUP_DISK_SPACE,
                                                        cleanup.SerializeAsString())
                  .free_fragments(),
              48u);

    protocol::PbKFtpSetAdbModeParams adb;
    adb.set_enable(true);
    EXPECT_EQ(link.query(protocol::SET_ADB_MODE, adb.SerializeAsString()).reply.status, 0);
    // The effect is read from the device state rather than from the reply.
    EXPECT_TRUE(device.state().adb_enabled);
}

TEST_F(queries_test, makes_challenge_tokens_for_known_users_only)
{
    // Only user 2 has a folder, and the token comes from device state whatever the 16-byte nonse
    // is. User 3 has no folder and is refused.
    device.make_directory("/U/2");
    device.update([](sim::device_state& s) { s.challenge_token = "tok"; });
    protocol::PbKFtpGenerateChallengeTokenParams params;
    params.set_user_id(2);
    params.set_nonse(std::string(16, '\x01'));
    EXPECT_EQ(result_of<protocol::PbKFtpGenerateChallengeTokenResult>(protocol::GENERATE_CHALLENGE_TOKEN,
                                                                     params.SerializeAsString())
                  .token(),
              "tok");
    params.set_user_id(3);
    EXPECT_EQ(link.query(protocol::GENERATE_CHALLENGE_TOKEN, params.SerializeAsString()).reply.status,
              protocol::NO_SUCH_USER);
}

TEST_F(queries_test, identifies_the_device_from_its_record)
{
    // A fresh device has no device record, so identification fails and its id stays empty until
    // set_device_info supplies one.
    EXPECT_EQ(link.query(protocol::IDENTIFY_DEVICE).reply.status, protocol::UNIDENTIFIED_DEVICE_ERROR);
    EXPECT_EQ(device.device_id(), "");
    data::PbDeviceInfo info;
    info.set_deviceid("12AB34CD");
    device.set_device_info(info);
    EXPECT_EQ(result_of<protocol::PbKFtpIdentifyDeviceResult>(protocol::IDENTIFY_DEVICE).device_id(),
              "12AB34CD");
}

TEST_F(queries_test, refuses_unknown_queries_and_bad_parameters)
{
    // Covers known but unimplemented queries, ids the device does not know (including 0x7FFF, the
    // largest 15-bit id), and missing or unusable parameters. Every refusal must carry no data.
    struct refusal {
        int id;
        std::string params;
        int status;
    } const cases[] = {
        {protocol::SET_INTERNAL_TEST, "", protocol::NOT_IMPLEMENTED},
        {protocol::PREPARE_FIRMWARE_UPDATE, "", protocol::NOT_IMPLEMENTED},
        {17, "", protocol::INVALID_COMMAND},
        {0x7FFF, "", protocol::INVALID_COMMAND},
        {protocol::SET_ADB_MODE, "", protocol::INVALID_PARAMETER},
        {protocol::SET_SYSTEM_TIME, "\x08", protocol::INVALID_PARAMETER},
        {protocol::CLEANUP_DISK_SPACE, "", protocol::INVALID_PARAMETER},
        {protocol::GENERATE_CHALLENGE_TOKEN, "\x08\x00", protocol::INVALID_PARAMETER},
    };
    for (auto const& c : cases) {
        auto const got = link.query(c.id, c.params);
        EXPECT_EQ(got.reply.status, c.status) << "query " << c.id;
        EXPECT_TRUE(got.reply.data.empty());
    }
}

TEST_F(queries_test, follows_sync_and_reset_notifications_of_the_host)
{
    // advertise sends a host notification; the reply status shows whether the device accepted it.
    EXPECT_EQ(link.advertise(protocol::START_SYNC).reply.status, 0);
    EXPECT_TRUE(device.state().syncing);

    protocol::PbKFtpStopSyncParams stop;
    stop.set_completed(false);
    stop.set_description("cable pulled");
    EXPECT_EQ(link.advertise(protocol::STOP_SYNC, stop.SerializeAsString()).reply.status, 0);
    auto state = device.state();
    EXPECT_FALSE(state.syncing);
    ASSERT_TRUE(state.stop_params);
    EXPECT_EQ(state.stop_params->description(), "cable pulled");

    protocol::PbKFtpFactoryResetParams reset;
    reset.set_sleep(false);
    reset.set_do_factory_defaults(false);
    reset.set_ota_fwupdate(true);
    EXPECT_EQ(link.advertise(protocol::RESET, reset.SerializeAsString()).reply.status, 0);
    // The refused reset is not recorded, which is why only one reset is expected below.
    EXPECT_EQ(link.advertise(protocol::RESET, "").reply.status, protocol::INVALID_PARAMETER)
        << "sleep is required";
    EXPECT_EQ(link.advertise(protocol::KEEP_ALIVE).reply.status, protocol::NOT_IMPLEMENTED);
    state = device.state();
    ASSERT_EQ(state.resets.size(), 1u);
    EXPECT_TRUE(state.resets[0].ota_fwupdate());

    // Every notification is recorded, refused ones included. Start, stop, two resets and
    // keep-alive make five, and the stop sits at index 1 with its serialised parameters.
    auto const received = device.received();
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[1].message.what, sim::request::kind::notification);
    EXPECT_EQ(received[1].message.id, protocol::STOP_SYNC);
    EXPECT_EQ(received[1].message.payload, stop.SerializeAsString());
}

}  // namespace
