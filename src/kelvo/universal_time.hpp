#pragma once
#include "kelvo/date.hpp"
#include "kelvo/time.hpp"

namespace kelvo {

// A device's system clock, in universal time, and whether the device marks
// it as trusted.
struct universal_time {
    ::kelvo::date date;
    ::kelvo::time time;
    bool trusted = false;
};

}  // namespace kelvo
