// What the manifests and wire vectors cannot show for the training target,
// route, test-result and award records: the generated C++ names, accessor
// readings of unset fields whose first enum value is not 0, and the Java
// outer class names that the files declare.
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include "exercise_phases.pb.h"
#include "exercise_targetinfo.pb.h"
#include "jumptest.pb.h"
#include "map_information.pb.h"
#include "runningperformancetestresult.pb.h"
#include "training_session_target.pb.h"

namespace pb = google::protobuf;

namespace {

TEST(schema_target_records, unset_fields_read_their_first_value_or_default)
{
    data::PbRunningPerformanceTestResult result;
    // The unset type reads the value named RUNNING_PERFORMANCE_TEST_TYPE_MAX.
    EXPECT_EQ(result.running_performance_test_type(), data::RUNNING_PERFORMANCE_TEST_TYPE_MAX);
    result.set_running_performance_test_type(data::RUNNING_PERFORMANCE_TEST_TYPE_FAIL);
    // Clearing a written FAIL brings back that same reading, with has_ false again.
    result.clear_running_performance_test_type();
    EXPECT_EQ(result.running_performance_test_type(), data::RUNNING_PERFORMANCE_TEST_TYPE_MAX);
    EXPECT_FALSE(result.has_running_performance_test_type());

    data::PbJumpTest jump_test;
    EXPECT_EQ(jump_test.test_type(), data::PbJumpTest_PbJumpTestType_JUMP_TEST_TYPE_SQUAT);
    EXPECT_FALSE(jump_test.has_test_type());

    data::PbExerciseTargetInfo info;
    EXPECT_EQ(info.target_type(), EXERCISE_TARGET_TYPE_FREE);
    // target_type reads FREE while unset, but IsInitialized is false, so the message has some
    // required field that an empty one lacks.
    EXPECT_FALSE(info.IsInitialized());

    data::PbMapInformation map;
    EXPECT_FALSE(map.updated());
    EXPECT_FALSE(map.has_updated());
    // Reading an unset sub-message returns its default instance, so latitude reads 0.0 and no
    // centre point is stored.
    EXPECT_EQ(map.centre_point().latitude(), 0.0);

    data::PbPhase phase;
    EXPECT_EQ(phase.change(), data::PbPhase_PbPhaseChangeType_CHANGE_MANUAL);
    EXPECT_EQ(phase.intensity().intensity_type(), data::PbPhaseIntensity_PhaseIntensityType_PHASE_INTENSITY_FREE);
    // Reading change and intensity() set nothing, so the phase still serialises to zero bytes.
    EXPECT_EQ(phase.ByteSizeLong(), 0u);
}

TEST(schema_target_records, enum_validity_follows_the_declared_values)
{
    // Each row pairs a generated IsValid function with numbers it must accept and numbers it must
    // reject. The rejected numbers sit just outside the accepted ones: -1 and 3 around jump-test
    // types 0 to 2, and 0 and 4 around running-performance types 1 to 3.
    struct
    {
        bool (*is_valid)(int);
        std::vector<int> valid;
        std::vector<int> invalid;
    } const cases[] = {
        {data::PbJumpTest_PbJumpTestType_IsValid, {0, 1, 2}, {-1, 3}},
        {data::PbRunningPerformanceTestType_IsValid, {1, 2, 3}, {0, 4}},
        {data::PbPhaseGoal_PhaseGoalType_IsValid, {0, 5}, {-1, 6}},
        {data::PbPhaseIntensity_PhaseIntensityType_IsValid, {0, 3}, {-1, 4}},
        {data::PbPhase_PbPhaseChangeType_IsValid, {0, 1}, {2}},
    };
    for (auto const& c : cases) {
        for (int value : c.valid)
            EXPECT_TRUE(c.is_valid(value)) << value;
        for (int value : c.invalid)
            EXPECT_FALSE(c.is_valid(value)) << value;
    }
}

TEST(schema_target_records, embedded_records_are_the_shared_types)
{
    // A target and its information embed the very same phases and pace records.
    data::PbExerciseTarget target;
    data::PbExerciseTargetInfo info;
    data::PbPhases* phases = target.mutable_phases();
    phases->add_phase()->mutable_name()->set_text("warm-up");
    *info.mutable_phases() = *phases;
    info.mutable_steady_race_pace()->set_distance(5000.0f);
    EXPECT_EQ(info.phases().phase(0).name().text(), "warm-up");
    // The full name shows IntensityZone nested inside PbPhaseIntensity in package data.
    EXPECT_EQ(data::PbPhaseIntensity_IntensityZone::descriptor()->full_name(), "data.PbPhaseIntensity.IntensityZone");
}

TEST(schema_target_records, files_declare_their_java_outer_class_names)
{
    struct
    {
        char const* file;
        char const* outer_class;  // nullptr: the file declares none
    } const cases[] = {
        {"exercise_phases.proto", "ExercisePhase"},
        {"training_session_target.proto", "TrainingSessionTarget"},
        {"exercise_targetinfo.proto", "ExerciseTargetInfo"},
        {"planned_route.proto", "Route"},
        {"poi.proto", "PointOfInterest"},
        {"jumptest.proto", "JumpTest"},
        {"orthostatictestresult.proto", "OrthostaticTestResult"},
        {"rr_recordtestresult.proto", "RRRecordingTestResult"},
        {"fitness_test_result.proto", nullptr},
        {"runningperformancetestresult.proto", "RunningPerformanceTestResult"},
        {"map_information.proto", "MapInformation"},
        {"gpsalmanacinfo.proto", "GPSAlmanacInfo"},
        {"personalbest.proto", "PersonalBest"},
        {"award_etp_weekly.proto", "WeeklyAward"},
        {"award_etp_event.proto", "EventAward"},
        {"team_member.proto", "TeamMember"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        // Looks the file up in the generated pool. The ASSERT ends the whole test at the first
        // file not found, because the option checks below would dereference null.
        auto const* file = pb::DescriptorPool::generated_pool()->FindFileByName(c.file);
        ASSERT_NE(file, nullptr);
        // has_java_outer_classname must match whether the row gives a name, so a file that
        // declares none, such as fitness_test_result.proto, is checked as well.
        EXPECT_EQ(file->options().has_java_outer_classname(), c.outer_class != nullptr);
        if (c.outer_class) {
            EXPECT_EQ(file->options().java_outer_classname(), c.outer_class);
        }
    }
}

}  // namespace
