#pragma once
#include <string>

#include "sim/device_state.hpp"
#include "sim/file_tree.hpp"
#include "sim/reply.hpp"

namespace sim {

// The simulated device's answers to kftp queries and host-to-device
// notifications, from its state and files:
//
// | Query                       | Answer                                        |
// |-----------------------------|-----------------------------------------------|
// | IDENTIFY_DEVICE             | "deviceID" of "/DEVICE.BPB"                   |
// | SET_/GET_SYSTEM_TIME        | stores / answers state.system_time            |
// | SET_/GET_LOCAL_TIME         | stores / answers state.local_time             |
// | GET_DISK_SPACE              | state.disk with the free fragments left       |
// | CLEANUP_DISK_SPACE          | the same (the device has nothing to clean)    |
// | GENERATE_CHALLENGE_TOKEN    | state.challenge_token; 107 without "/U/<n>"   |
// | GET_BATTERY_STATUS          | state.battery                                 |
// | SET_ADB_MODE                | stores state.adb_enabled                      |
// | GET_INACTIVITY_PRE_ALERT    | state.inactivity_pre_alert                    |
// | REQUEST_RECORDING_STATUS    | not recording                                 |
// | the other ids of PbKFtpQuery| 201; ids outside it 101                       |
//
// Host notifications: START_SYNC and STOP_SYNC switch state.syncing, RESET
// is kept in state.resets; the others answer 201. Parameters that do not
// parse answer 102. Not thread-safe: the device guards it.
class query_answers {
public:
    query_answers(device_state& state, file_tree const& files);

    reply query(int id, std::string const& params);
    reply notification(int id, std::string const& params);

private:
    reply set_system_time(std::string const& params);
    reply set_local_time(std::string const& params);
    reply disk_space() const;
    reply cleanup_disk_space(std::string const& params) const;
    reply challenge_token(std::string const& params) const;
    reply set_adb_mode(std::string const& params);
    reply identify() const;
    reply stop_sync(std::string const& params);
    reply reset(std::string const& params);

    device_state& state_;
    file_tree const& files_;
};

}  // namespace sim
