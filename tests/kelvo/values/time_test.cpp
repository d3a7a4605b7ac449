/*
 * Checks timespan2time and time2timespan, which map a millisecond count to a time of day and back,
 * and the time-zone offset helpers. Counts wrap into one day in both directions, and the
 * conversion must not follow the process time zone. A valid offset is in minutes, from -720 to 840
 * inclusive.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "kelvo/local_time.hpp"
#include "kelvo/time_zone.hpp"
#include "kelvo/timespan.hpp"
#include "support/time_zone_override.hpp"

namespace {

struct span_case {
    kelvo::timespan span;
    unsigned hour, minute, second, millisecond;
};

std::ostream& operator<<(std::ostream& out, span_case const& c)
{
    return out << c.span << " ms";
}

class timespan_test : public testing::TestWithParam<span_case> {};

TEST_P(timespan_test, wraps_into_one_day)
{
    auto const& c = GetParam();
    // The fields start out of range, so every one must be written.
    kelvo::time t{99, 99, 99, 9999};
    kelvo::time& result = kelvo::timespan2time(t, c.span);
    EXPECT_EQ(&result, &t);
    EXPECT_EQ(unsigned{t.hour}, c.hour);
    EXPECT_EQ(unsigned{t.minute}, c.minute);
    EXPECT_EQ(unsigned{t.second}, c.second);
    EXPECT_EQ(unsigned{t.millisecond}, c.millisecond);
}

// Negative counts wrap forward: -1 is 23:59:59.999, and -86400001 lands on the same time. Even
// INT64_MIN gives a time within the day.
INSTANTIATE_TEST_SUITE_P(counts, timespan_test,
                         testing::Values(span_case{0, 0, 0, 0, 0}, span_case{86399999, 23, 59, 59, 999},
                                         span_case{86400000, 0, 0, 0, 0}, span_case{90061001, 1, 1, 1, 1},
                                         span_case{-1, 23, 59, 59, 999}, span_case{-86400000, 0, 0, 0, 0},
                                         span_case{-86400001, 23, 59, 59, 999},
                                         span_case{INT64_MIN, 16, 47, 4, 192}));

TEST(timespan, of_a_time_of_day)
{
    EXPECT_EQ(kelvo::time2timespan(kelvo::time{23, 59, 59, 999}), 86399999);
    EXPECT_EQ(kelvo::time2timespan(kelvo::time{}), 0);
    // Out-of-range fields are counted as they are, in 64 bits.
    EXPECT_EQ(kelvo::time2timespan(kelvo::time{255, 255, 255, 65535}), 918000000 + 15300000 + 255000 + 65535);
}

TEST(timespan, does_not_depend_on_the_process_time_zone)
{
    // The zone's offset is not a whole hour, so a conversion that used local time would not give
    // hour 1.
    time_zone_override zone("America/St_Johns");
    kelvo::time t{};
    kelvo::timespan2time(t, 3600000);
    EXPECT_EQ(t.hour, 1);
    EXPECT_EQ(kelvo::time2timespan(t), 3600000);
}

TEST(time_zone, valid_offsets)
{
    struct {
        std::int32_t offset;
        bool valid;
    } const cases[] = {{-720, true}, {840, true}, {0, true}, {-721, false}, {841, false},
                       {kelvo::no_timezone(), false}, {INT32_MAX, false}};
    for (auto const& c : cases) {
        EXPECT_EQ(kelvo::is_timezone(c.offset), c.valid) << c.offset;
        kelvo::local_time local;
        local.time_zone = c.offset;
        EXPECT_EQ(kelvo::has_timezone(local), c.valid) << c.offset;
    }
    EXPECT_EQ(kelvo::no_timezone(), INT32_MIN);
}

TEST(time_zone, default_local_time_has_none)
{
    // A default local_time holds no valid offset.
    EXPECT_FALSE(kelvo::has_timezone(kelvo::local_time{}));
}

}  // namespace
