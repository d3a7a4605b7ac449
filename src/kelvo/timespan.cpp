/*
 * Converts a time record to milliseconds since midnight, and back, through time_of_day.
 */
#include "kelvo/timespan.hpp"

#include "kelvo/time_of_day.hpp"

namespace kelvo {

timespan time2timespan(time const& t)
{
    // Fields are not range-checked here: hour 30 gives 108,000,000, which is more than one day.
    return time_of_day::milliseconds(t.hour, t.minute, t.second, t.millisecond);
}

time& timespan2time(time& t, timespan span)
{
    auto const parts = time_of_day::split(span);
    // split returns parts already within range, so these casts lose nothing.
    t.hour = static_cast<std::uint8_t>(parts.hour);
    t.minute = static_cast<std::uint8_t>(parts.minute);
    t.second = static_cast<std::uint8_t>(parts.second);
    t.millisecond = static_cast<std::uint16_t>(parts.millisecond);
    return t;
}

}  // namespace kelvo
