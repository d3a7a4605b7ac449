// The generated user and device settings classes under the names other code
// uses, and the values their fields read while absent.
#include <gtest/gtest.h>

#include "bluetooth_device.pb.h"
#include "mobile/device_capabilities.pb.h"
#include "syncinfo.pb.h"
#include "user_devset.pb.h"
#include "user_physdata.pb.h"

namespace {

// Each message here is freshly constructed with nothing set, so every accessor returns its field's
// default reading; the test name says that for an enum field without a declared default, this is
// the value declared first in its enum.
TEST(settings_classes, absent_enum_values_read_their_first_declared_value) {
    EXPECT_EQ(data::PbUserGender().value(), data::PbUserGender::MALE);
    EXPECT_EQ(data::PbUserTrainingBackground().value(), data::PbUserTrainingBackground::OCCASIONAL);
    EXPECT_EQ(data::PbUserTypicalDay().value(), data::PbUserTypicalDay::MOSTLY_SITTING);
    EXPECT_EQ(data::PbBleDevice().manufacturer(), data::MANUFACTURER_KELVO);
    EXPECT_EQ(data::PbUserDeviceGeneralSettings().watch_face(), data::PbUserDeviceGeneralSettings::BASIC);
    EXPECT_EQ(data::PbUserDeviceDoNotDisturbSettings().setting_source(),
              data::PbUserDeviceDoNotDisturbSettings::SOURCE_USER);
}

// full_sync_required reads true while has_ is false, so the true comes from a declared default and
// not from stored data; Clear drops the false written just before, and the reading returns to
// true.
TEST(settings_classes, full_sync_is_required_until_a_writer_clears_it) {
    data::PbSyncInfo info;
    EXPECT_TRUE(info.full_sync_required());
    EXPECT_FALSE(info.has_full_sync_required());
    info.set_full_sync_required(false);
    info.Clear();
    EXPECT_TRUE(info.full_sync_required());
}

TEST(settings_classes, capability_fields_declare_their_zero_defaults) {
    auto const* descriptor = data::PbDeviceCapabilities::descriptor();
    // Treats an optional field that is neither a message nor a string as scalar, and requires each
    // such field to declare an explicit default; a failure prints the field's name.
    for (int i = 0; i < descriptor->field_count(); ++i) {
        auto const* field = descriptor->field(i);
        bool const scalar_optional = field->is_optional() && field->message_type() == nullptr &&
                                     field->type() != google::protobuf::FieldDescriptor::TYPE_STRING;
        if (scalar_optional)
            EXPECT_TRUE(field->has_default_value()) << field->name();
    }
    // display_type is also checked by name, so the check is not lost if the loop's scalar test
    // stops matching it.
    EXPECT_TRUE(descriptor->FindFieldByName("display_type")->has_default_value());

    data::PbDeviceCapabilities capabilities;
    // A fresh message reads NO_DISPLAY through the declared default, and has_ stays false.
    EXPECT_EQ(capabilities.display_type(), data::NO_DISPLAY);
    EXPECT_FALSE(capabilities.has_display_type());
}

TEST(settings_classes, package_level_mask_values_keep_their_bits) {
    // The mask values are single bits: BIKE_MOUNT is bit 12 (4096). It is also the largest value
    // of its enum, so _MAX equals it.
    EXPECT_EQ(data::BIKE_MOUNT, 1 << 12);
    EXPECT_EQ(data::PbDeviceLocationCapabilityMask_MAX, data::BIKE_MOUNT);
    EXPECT_EQ(data::PbWatchFaceCapabilityMask_MAX, data::ACTIVITY);
    // For the tap-sensitivity enum, _MAX is the largest declared number, 5.
    EXPECT_EQ(data::PbUserDeviceGeneralSettings::PbTapButtonSensitivity_MAX, 5);
}

}  // namespace
