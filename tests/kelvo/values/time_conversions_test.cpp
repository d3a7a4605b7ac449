/*
 * Checks conversions between kelvo::date and kelvo::time and the PbDate and PbTime messages, and
 * between PbTime and a millisecond timespan. The cases show values narrowed into the smaller kelvo
 * fields and absent message fields read as zero. Writing marks every field present, and a
 * serialize-and-parse round trip keeps the span.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "kelvo/time_conversions.hpp"
#include "types.pb.h"

namespace {

TEST(time_conversions, date_from_message)
{
    PbDate message;
    message.set_year(2015);
    // 0x10C is 268, whose low byte is 12, the month expected below.
    message.set_month(0x10C);  // only the low 8 bits fit
    kelvo::date d{1, 2, 3};
    // The fields of d start non-zero, so each assertion shows a field that was overwritten.
    kelvo::date& result = kelvo::pbdate2date(d, message);
    EXPECT_EQ(&result, &d);
    EXPECT_EQ(d.year, 2015u);
    EXPECT_EQ(unsigned{d.month}, 12u);
    EXPECT_EQ(unsigned{d.day}, 0u);  // absent
}

TEST(time_conversions, date_to_message_sets_every_field)
{
    PbDate message;
    PbDate& result = kelvo::date2pbdate(message, kelvo::date{2024, 2, 29});
    EXPECT_EQ(&result, &message);
    EXPECT_TRUE(message.IsInitialized());
    EXPECT_EQ(message.year(), 2024u);
    EXPECT_EQ(message.month(), 2u);
    EXPECT_EQ(message.day(), 29u);
}

TEST(time_conversions, time_from_message_keeps_the_low_bits)
{
    struct {
        std::uint32_t hour, millis;
        unsigned expected_hour, expected_millisecond;
    } const cases[] = {{25, 999, 25, 999}, {300, 70000, 44, 70000 - 65536}};
    for (auto const& c : cases) {
        PbTime message;
        message.set_hour(c.hour);
        message.set_millis(c.millis);
        kelvo::time t{9, 9, 9, 9};
        kelvo::pbtime2time(t, message);
        EXPECT_EQ(unsigned{t.hour}, c.expected_hour);
        EXPECT_EQ(unsigned{t.minute}, 0u);
        EXPECT_EQ(unsigned{t.second}, 0u);
        EXPECT_EQ(unsigned{t.millisecond}, c.expected_millisecond);
    }
}

TEST(time_conversions, time_to_message_overwrites_and_marks_every_field)
{
    PbTime message;
    message.set_hour(7);
    kelvo::time2pbtime(message, kelvo::time{0, 0, 0, 0});
    // Writing zeros still marks every field present.
    EXPECT_TRUE(message.has_hour() && message.has_minute() && message.has_seconds() && message.has_millis());
    EXPECT_EQ(message.hour(), 0u);
    kelvo::time2pbtime(message, kelvo::time{23, 59, 58, 999});
    EXPECT_EQ(message.hour(), 23u);
    EXPECT_EQ(message.minute(), 59u);
    EXPECT_EQ(message.seconds(), 58u);
    EXPECT_EQ(message.millis(), 999u);
}

TEST(time_conversions, message_timespan_takes_whole_fields)
{
    PbTime hour_only;
    hour_only.set_hour(25);
    // Here 25 hours count in full, as 25 × 3600000 = 90000000 ms. This direction does not wrap
    // into one day.
    EXPECT_EQ(kelvo::pbtime2timespan(hour_only), 90000000);
    PbTime full;
    kelvo::time2pbtime(full, kelvo::time{23, 59, 59, 999});
    EXPECT_EQ(kelvo::pbtime2timespan(full), 86399999);
    EXPECT_EQ(kelvo::pbtime2timespan(PbTime()), 0);
}

TEST(time_conversions, timespan_to_message_wraps_into_one_day)
{
    struct {
        kelvo::timespan span;
        std::uint32_t hour, minute, seconds, millis;
    } const cases[] = {{-1, 23, 59, 59, 999}, {90061001, 1, 1, 1, 1}, {86400000, 0, 0, 0, 0}};
    for (auto const& c : cases) {
        PbTime message;
        PbTime& result = kelvo::timespan2pbtime(message, c.span);
        EXPECT_EQ(&result, &message);
        EXPECT_TRUE(message.IsInitialized() && message.has_millis()) << c.span;
        EXPECT_EQ(message.hour(), c.hour) << c.span;
        EXPECT_EQ(message.minute(), c.minute) << c.span;
        EXPECT_EQ(message.seconds(), c.seconds) << c.span;
        EXPECT_EQ(message.millis(), c.millis) << c.span;
    }
}

TEST(time_conversions, round_trip_through_the_wire_format)
{
    PbTime sent;
    kelvo::time2pbtime(sent, kelvo::time{12, 34, 56, 789});
    PbTime received;
    ASSERT_TRUE(received.ParseFromString(sent.SerializeAsString()));
    kelvo::time t;
    kelvo::pbtime2time(t, received);
    EXPECT_EQ(kelvo::time2timespan(t), kelvo::pbtime2timespan(sent));
}

}  // namespace
