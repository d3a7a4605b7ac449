/*
 * Turns hour, minute, second and millisecond into one millisecond count, and splits a count back
 * into parts by repeated division.
 */
#include "kelvo/time_of_day.hpp"

namespace kelvo::time_of_day {

namespace {

constexpr timespan milliseconds_per_hour = 3600000;
constexpr timespan milliseconds_per_minute = 60000;
constexpr timespan milliseconds_per_second = 1000;

}  // namespace

timespan milliseconds(std::int64_t hour, std::int64_t minute, std::int64_t second, std::int64_t millisecond)
{
    // Parts may be negative or out of range and are summed as given: (1, -1, 0, 0) gives
    // 3,540,000.
    return hour * milliseconds_per_hour + minute * milliseconds_per_minute + second * milliseconds_per_second +
           millisecond;
}

parts split(timespan span)
{
    timespan rest = span % milliseconds_per_day;
    // C++ % keeps the sign of the dividend, so -1 leaves -1; adding a day gives 86,399,999, which
    // splits as 23:59:59.999.
    if (rest < 0)
        rest += milliseconds_per_day;
    parts result{};
    result.hour = rest / milliseconds_per_hour;
    rest %= milliseconds_per_hour;
    result.minute = rest / milliseconds_per_minute;
    rest %= milliseconds_per_minute;
    result.second = rest / milliseconds_per_second;
    result.millisecond = rest % milliseconds_per_second;
    return result;
}

}  // namespace kelvo::time_of_day
