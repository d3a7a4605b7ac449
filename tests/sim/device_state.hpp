#pragma once
#include <optional>
#include <string>
#include <vector>

#include "kftp_notification.pb.h"
#include "kftp_response.pb.h"
#include "sim/disk_geometry.hpp"

namespace sim {

// What the simulated device keeps besides its files: its clocks, battery,
// storage and switches, and what the host notified it of. Tests read and
// change it through simulated_device::state() and update().
struct device_state {
    device_state();

    // Answered by GET_SYSTEM_TIME and GET_LOCAL_TIME; the setting queries
    // replace them (SET_LOCAL_TIME without a time zone clears tz_offset).
    protocol::PbKFtpGetSystemTimeResult system_time;
    protocol::PbKFtpGetLocalTimeResult local_time;
    protocol::PbKFtpBatteryStatusResult battery;
    bool inactivity_pre_alert = false;
    bool adb_enabled = false;
    disk_geometry disk;
    // The token GENERATE_CHALLENGE_TOKEN answers for every known user.
    std::string challenge_token;

    // START_SYNC and STOP_SYNC switch it; `stop_params` keeps the last
    // STOP_SYNC parameters, `resets` every RESET's.
    bool syncing = false;
    std::optional<protocol::PbKFtpStopSyncParams> stop_params;
    std::vector<protocol::PbKFtpFactoryResetParams> resets;

    // When set, every change that a file operation makes raises a
    // FILESYSTEM_MODIFIED notification after its reply.
    bool announce_changes = false;
    // When set, a merge into a file of no record type the device knows
    // appends the bytes (what parsing the merged message sees) instead of
    // being refused.
    bool append_unknown_merges = false;
};

}  // namespace sim
