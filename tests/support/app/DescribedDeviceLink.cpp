/*
 * Builds fake links that describe a device: a serialized PbDeviceInfo at /DEVICE.BPB with the
 * given model and fixed bootloader, platform and device versions, plus an optional current user
 * whose user database, at index 2, matches the folder /U/2 that holds the user's master
 * identifier.
 */
#include "DescribedDeviceLink.h"

#include "device.pb.h"
#include "support/fake_connection.hpp"
#include "user_database.pb.h"
#include "user_id.pb.h"

namespace {

void setVersion(PbVersion& version, int major, int minor, int patch)
{
    version.set_major(major);
    version.set_minor(minor);
    version.set_patch(patch);
}

}  // namespace

fake_connection* describedDeviceLink(const std::string& model)
{
    data::PbDeviceInfo info;
    setVersion(*info.mutable_bootloader_version(), 2, 10, 3);
    setVersion(*info.mutable_platform_version(), 1, 0, 0);
    setVersion(*info.mutable_device_version(), 4, 2, 17);
    info.set_model_name(model);
    // Allocated with new and handed to the caller, who owns it.
    auto* link = new fake_connection("HID", "usb-1-2");
    link->add_file("/DEVICE.BPB", info.SerializeAsString());
    return link;
}

void addCurrentUser(fake_connection& link, unsigned long long masterId)
{
    data::PbUserDb users;
    // Index 2 matches the /U/2 folder created below.
    users.set_current_user_index(2);
    data::PbUserIdentifier user;
    user.set_master_identifier(masterId);
    link.add_directory("/U");
    link.add_directory("/U/2");
    link.add_file("/U/UDB.BPB", users.SerializeAsString());
    link.add_file("/U/2/USERID.BPB", user.SerializeAsString());
}
