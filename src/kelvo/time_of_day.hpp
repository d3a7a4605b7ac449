#pragma once
#include <cstdint>

#include "kelvo/timespan.hpp"

// Arithmetic shared by the conversions between times of day, their schema
// messages and millisecond counts. Internal to the library.
namespace kelvo::time_of_day {

constexpr timespan milliseconds_per_day = 86400000;

struct parts {
    std::int64_t hour;
    std::int64_t minute;
    std::int64_t second;
    std::int64_t millisecond;
};

// hour × 3,600,000 + minute × 60,000 + second × 1,000 + millisecond.
timespan milliseconds(std::int64_t hour, std::int64_t minute, std::int64_t second, std::int64_t millisecond);

// The count reduced into one day (a negative remainder gets a day added),
// split into its parts.
parts split(timespan span);

}  // namespace kelvo::time_of_day
