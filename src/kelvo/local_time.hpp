#pragma once
#include <cstdint>

#include "kelvo/date.hpp"
#include "kelvo/time.hpp"
#include "kelvo/time_zone.hpp"

namespace kelvo {

// The clock a device shows its user, with the offset from universal time in
// minutes (east positive); no_timezone() when no offset is known.
struct local_time {
    ::kelvo::date date;
    ::kelvo::time time;
    std::int32_t time_zone = no_timezone();
};

}  // namespace kelvo
