/*
 * Answers the simulated device's kftp queries and host-to-device notifications by reading and
 * changing the device_state and reading the file_tree that the constructor binds by reference.
 * query and notification dispatch on the id. Each handler parses its parameter bytes into the
 * request message and answers INVALID_PARAMETER when they do not parse; otherwise it changes the
 * state or builds a result message. Results go out serialised as the reply data with
 * OPERATION_SUCCEEDED, and failures carry only a status. The object keeps nothing of its own
 * beyond the two references, so one can be made for each message over the same state and files.
 */
#include "sim/query_answers.hpp"

#include "device.pb.h"
#include "kftp_error.pb.h"
#include "kftp_request.pb.h"

namespace sim {

namespace {

// A reply with a status and neither data nor notifications to raise afterwards.
reply status_only(int status)
{
    return reply{status, {}, {}};
}

// Success with the message's serialised bytes as the reply data; no notifications follow.
reply result(google::protobuf::Message const& message)
{
    return reply{protocol::OPERATION_SUCCEEDED, message.SerializeAsString(), {}};
}

}  // namespace

// Both references must outlive this object, which may change the state but only reads the files.
query_answers::query_answers(device_state& state, file_tree const& files)
    : state_(state), files_(files)
{}

reply query_answers::query(int id, std::string const& params)
{
    // Ids answered from stored state return that state's message as it stands; ids without a case
    // fall through to the status choice after the switch.
    switch (id) {
    case protocol::IDENTIFY_DEVICE:
        return identify();
    case protocol::SET_SYSTEM_TIME:
        return set_system_time(params);
    case protocol::GET_SYSTEM_TIME:
        return result(state_.system_time);
    case protocol::SET_LOCAL_TIME:
        return set_local_time(params);
    case protocol::GET_LOCAL_TIME:
        return result(state_.local_time);
    case protocol::GET_DISK_SPACE:
        return disk_space();
    case protocol::CLEANUP_DISK_SPACE:
        return cleanup_disk_space(params);
    case protocol::GENERATE_CHALLENGE_TOKEN:
        return challenge_token(params);
    case protocol::GET_BATTERY_STATUS:
        return result(state_.battery);
    case protocol::SET_ADB_MODE:
        return set_adb_mode(params);
    case protocol::GET_INACTIVITY_PRE_ALERT: {
        protocol::PbKFtpGetInactivityPreAlertResult alert;
        alert.set_inactivity_pre_alert_on(state_.inactivity_pre_alert);
        return result(alert);
    }
    case protocol::REQUEST_RECORDING_STATUS: {
        protocol::PbRequestRecordingStatusResult recording;
        // The simulated device never records, so every answer says recording is off.
        recording.set_recording_on(false);
        return result(recording);
    }
    }
    // A known PbKFtpQuery id with no case above answers NOT_IMPLEMENTED; a number outside the enum
    // answers INVALID_COMMAND.
    return status_only(protocol::PbKFtpQuery_IsValid(id) ? protocol::NOT_IMPLEMENTED
                                                         : protocol::INVALID_COMMAND);
}

reply query_answers::notification(int id, std::string const& params)
{
    // START_SYNC takes no parameters, so it only sets the flag; the other two parse theirs first.
    switch (id) {
    case protocol::START_SYNC:
        state_.syncing = true;
        return status_only(protocol::OPERATION_SUCCEEDED);
    case protocol::STOP_SYNC:
        return stop_sync(params);
    case protocol::RESET:
        return reset(params);
    }
    // Every other notification id, known or not, answers NOT_IMPLEMENTED, unlike query, which
    // tells unknown ids apart.
    return status_only(protocol::NOT_IMPLEMENTED);
}

reply query_answers::set_system_time(std::string const& params)
{
    protocol::PbKFtpSetSystemTimeParams time;
    if (!time.ParseFromString(params))
        return status_only(protocol::INVALID_PARAMETER);
    *state_.system_time.mutable_date() = time.date();
    *state_.system_time.mutable_time() = time.time();
    // trusted takes whatever the request holds, which is its default when the request leaves it
    // out.
    state_.system_time.set_trusted(time.trusted());
    return status_only(protocol::OPERATION_SUCCEEDED);
}

reply query_answers::set_local_time(std::string const& params)
{
    protocol::PbKFtpSetLocalTimeParams time;
    if (!time.ParseFromString(params))
        return status_only(protocol::INVALID_PARAMETER);
    *state_.local_time.mutable_date() = time.date();
    *state_.local_time.mutable_time() = time.time();
    // The offset is optional: a request without one clears the stored offset rather than keeping
    // the old one.
    if (time.has_tz_offset())
        state_.local_time.set_tz_offset(time.tz_offset());
    else
        state_.local_time.clear_tz_offset();
    return status_only(protocol::OPERATION_SUCCEEDED);
}

reply query_answers::cleanup_disk_space(std::string const& params) const
{
    protocol::PbKFtpCleanupDiskSpaceParams cleanup;
    if (!cleanup.ParseFromString(params))
        return status_only(protocol::INVALID_PARAMETER);
    // Nothing is freed; once the parameters parse, it answers exactly as GET_DISK_SPACE does.
    return disk_space();
}

reply query_answers::disk_space() const
{
    protocol::PbKFtpDiskSpaceResult space;
    space.set_fragment_size(state_.disk.fragment_size);
    space.set_total_fragments(state_.disk.total_fragments);
    // Free fragments are computed by state_.disk from the current file tree on each call rather
    // than stored.
    space.set_free_fragments(state_.disk.free_fragments(files_));
    return result(space);
}

reply query_answers::challenge_token(std::string const& params) const
{
    protocol::PbKFtpGenerateChallengeTokenParams request;
    if (!request.ParseFromString(params))
        return status_only(protocol::INVALID_PARAMETER);
    // A user exists when /U/<user_id> is a directory, e.g. user_id 3 needs /U/3; otherwise the
    // answer is NO_SUCH_USER.
    if (!files_.is_directory("/U/" + std::to_string(request.user_id())))
        return status_only(protocol::NO_SUCH_USER);
    protocol::PbKFtpGenerateChallengeTokenResult token;
    // The token is the single value held in state, the same whichever user asks.
    token.set_token(state_.challenge_token);
    return result(token);
}

reply query_answers::set_adb_mode(std::string const& params)
{
    protocol::PbKFtpSetAdbModeParams mode;
    if (!mode.ParseFromString(params))
        return status_only(protocol::INVALID_PARAMETER);
    state_.adb_enabled = mode.enable();
    return status_only(protocol::OPERATION_SUCCEEDED);
}

reply query_answers::identify() const
{
    data::PbDeviceInfo info;
    auto const stored = files_.file("/DEVICE.BPB");
    // A missing /DEVICE.BPB, bytes that do not parse as PbDeviceInfo, or a record without deviceID
    // all answer UNIDENTIFIED_DEVICE_ERROR.
    if (!stored || !info.ParseFromString(*stored) || !info.has_deviceid())
        return status_only(protocol::UNIDENTIFIED_DEVICE_ERROR);
    protocol::PbKFtpIdentifyDeviceResult identity;
    identity.set_device_id(info.deviceid());
    return result(identity);
}

reply query_answers::stop_sync(std::string const& params)
{
    protocol::PbKFtpStopSyncParams stop;
    if (!stop.ParseFromString(params))
        return status_only(protocol::INVALID_PARAMETER);
    state_.syncing = false;
    // Only the latest STOP_SYNC parameters are kept; each one replaces the one before.
    state_.stop_params = stop;
    return status_only(protocol::OPERATION_SUCCEEDED);
}

reply query_answers::reset(std::string const& params)
{
    protocol::PbKFtpFactoryResetParams reset;
    if (!reset.ParseFromString(params))
        return status_only(protocol::INVALID_PARAMETER);
    // Resets are appended, so every RESET the host sends stays recorded in arrival order.
    state_.resets.push_back(reset);
    return status_only(protocol::OPERATION_SUCCEEDED);
}

}  // namespace sim
