/*
 * Converts between the schema's PbDate and PbTime messages, the date and time records, and
 * millisecond counts. Reading a message puts 0 in place of each absent field and narrows by cast;
 * writing a message sets every field. The timespan conversions go through time_of_day, so both
 * directions use the same arithmetic as timespan.cpp.
 */
#include "kelvo/time_conversions.hpp"

#include "kelvo/time_of_day.hpp"
#include "types.pb.h"

namespace kelvo {

date& pbdate2date(date& out, PbDate const& in)
{
    out.year = in.has_year() ? in.year() : 0;
    out.month = static_cast<std::uint8_t>(in.has_month() ? in.month() : 0);
    out.day = static_cast<std::uint8_t>(in.has_day() ? in.day() : 0);
    return out;
}

time& pbtime2time(time& out, PbTime const& in)
{
    out.hour = static_cast<std::uint8_t>(in.has_hour() ? in.hour() : 0);
    out.minute = static_cast<std::uint8_t>(in.has_minute() ? in.minute() : 0);
    out.second = static_cast<std::uint8_t>(in.has_seconds() ? in.seconds() : 0);
    out.millisecond = static_cast<std::uint16_t>(in.has_millis() ? in.millis() : 0);
    return out;
}

PbDate& date2pbdate(PbDate& out, date const& in)
{
    out.set_year(in.year);
    out.set_month(in.month);
    out.set_day(in.day);
    return out;
}

PbTime& time2pbtime(PbTime& out, time const& in)
{
    out.set_hour(in.hour);
    out.set_minute(in.minute);
    out.set_seconds(in.second);
    out.set_millis(in.millisecond);
    return out;
}

timespan pbtime2timespan(PbTime const& in)
{
    // Fields are summed as they stand, before any reduction: hour 25 with minute 0 gives
    // 90,000,000, which is more than one day.
    return time_of_day::milliseconds(in.has_hour() ? in.hour() : 0, in.has_minute() ? in.minute() : 0,
                                     in.has_seconds() ? in.seconds() : 0, in.has_millis() ? in.millis() : 0);
}

PbTime& timespan2pbtime(PbTime& out, timespan span)
{
    // split first reduces modulo one day, so 90,000,000 ms is written as 01:00:00.000 rather than
    // as hour 25.
    auto const parts = time_of_day::split(span);
    out.set_hour(static_cast<std::uint32_t>(parts.hour));
    out.set_minute(static_cast<std::uint32_t>(parts.minute));
    out.set_seconds(static_cast<std::uint32_t>(parts.second));
    out.set_millis(static_cast<std::uint32_t>(parts.millisecond));
    return out;
}

}  // namespace kelvo
