// The generated sport and sport-profile classes under the names other code
// uses, and the values their fields read while absent.
#include <gtest/gtest.h>

#include "sport.pb.h"
#include "sportprofile.pb.h"
#include "sportprofile_displays.pb.h"
#include "sportprofile_fennic_settings.pb.h"
#include "sportprofile_pellan_settings.pb.h"

namespace {

// An empty sport reads single-sport and no speed zones.
TEST(sport_classes, absent_fields_read_their_declared_defaults) {
    data::PbSport sport;
    EXPECT_EQ(sport.sport_type(), data::PbSport::SPORT_TYPE_SINGLE_SPORT);
    EXPECT_FALSE(sport.speed_zones_enabled());
    // Running-metric support reads true only through its default, since has_ stays false.
    EXPECT_TRUE(sport.running_metric_measurements_supported());
    EXPECT_FALSE(sport.has_running_metric_measurements_supported());

    sport.set_running_metric_measurements_supported(false);
    sport.Clear();
    // Clear drops the false written above, so the default true comes back.
    EXPECT_TRUE(sport.running_metric_measurements_supported());
}

TEST(sport_classes, nested_enum_bounds_follow_the_declared_numbers) {
    // _MIN and _MAX are the smallest and largest declared numbers (1 and 4), and _ARRAYSIZE is
    // _MAX + 1 (5), even though 0 is not a valid type.
    EXPECT_EQ(data::PbSport::PbSportType_MIN, 1);
    EXPECT_EQ(data::PbSport::PbSportType_MAX, 4);
    EXPECT_EQ(data::PbSport::PbSportType_ARRAYSIZE, 5);
    EXPECT_FALSE(data::PbSport_PbSportType_IsValid(0));

    // VERY_LOW (5) is declared second, so the bound is 5 although the list ends at 4.
    EXPECT_EQ(data::PbFennicSportProfileSettings::PbSportTapButtonSensitivity_MAX, 5);
    // ARRAYSIZE is _MAX + 1, which is 5 (VERY_LOW) + 1 = 6; it is not the number of declared
    // values.
    EXPECT_EQ(data::PbPellanSportProfileSettings::PbSportTapButtonSensitivity_ARRAYSIZE, 6);
    // The enum descriptor lists values in declaration order, so index 1 is the second declared
    // value, VERY_LOW.
    EXPECT_EQ(data::PbPellanSportProfileSettings_PbSportTapButtonSensitivity_descriptor()->value(1)->number(),
              data::PbPellanSportProfileSettings::SPORT_TAP_BUTTON_SENSITIVITY_VERY_LOW);
}

// Both settings classes read MEDIUM while unset, which shows that a declared default is used here
// instead of the enum's first value.
TEST(sport_classes, tap_sensitivity_defaults_to_medium_not_the_first_value) {
    EXPECT_EQ(data::PbFennicSportProfileSettings().sport_tap_button_sensitivity(),
              data::PbFennicSportProfileSettings::SPORT_TAP_BUTTON_SENSITIVITY_MEDIUM);
    EXPECT_EQ(data::PbPellanSportProfileSettings().sport_tap_button_sensitivity(),
              data::PbPellanSportProfileSettings::SPORT_TAP_BUTTON_SENSITIVITY_MEDIUM);
}

// An empty settings message reads the first value of each of its enums.
TEST(sport_classes, empty_profile_settings_read_the_first_values) {
    data::PbSportProfileSettings settings;
    EXPECT_EQ(settings.speed_view(), data::PbSportProfileSettings::SPEED_VIEW_PACE);
    EXPECT_EQ(settings.pulse_trim_setting(), data::PbSportProfileSettings::PULSETRIM_OFF);
    // obsolete_heart_rate_view compares against HEART_RATE_VIEW_BPM with no data:: qualifier, so
    // that enum value is reachable without the package name.
    EXPECT_EQ(settings.obsolete_heart_rate_view(), HEART_RATE_VIEW_BPM);
    EXPECT_EQ(settings.power_view(), data::PbSportProfileSettings::POWER_VIEW_WATT);
    EXPECT_EQ(settings.stride_speed_source(), data::PbSportProfileSettings::STRIDE_SPEED_SOURCE_STRIDE);
    EXPECT_EQ(settings.swimming_units(), data::PbSportProfileSettings::SWIMMING_METERS);
    EXPECT_EQ(data::PbTrainingReminder().reminder_type(), data::PbTrainingReminder::TRAINING_REMINDER_OFF);
    // Reading unset fields stores nothing, so the message still serialises to zero bytes.
    EXPECT_EQ(settings.ByteSizeLong(), 0u);
}

// Counts the numbers from 0 to 600 that IsValid accepts, so adding or removing a value in that
// range changes the 152.
TEST(sport_classes, display_items_accept_exactly_the_catalogue) {
    int valid = 0;
    for (int number = 0; number <= 600; ++number)
        valid += data::PbTrainingDisplayItem_IsValid(number) ? 1 : 0;
    EXPECT_EQ(valid, 152);
    // The bounds pin the smallest and largest members by name.
    EXPECT_EQ(data::PbTrainingDisplayItem_MIN, data::TIME_OF_DAY);
    EXPECT_EQ(data::PbTrainingDisplayItem_MAX, data::LD_PREVIOUS_LAP_AVG_LR_BALANCE);
}

}  // namespace
