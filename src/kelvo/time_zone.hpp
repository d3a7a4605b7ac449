#pragma once
#include <cstdint>
#include <limits>

namespace kelvo {

struct local_time;

// The offset that stands for "no offset known": the smallest 32-bit number.
constexpr std::int32_t no_timezone()
{
    return std::numeric_limits<std::int32_t>::min();
}

// An offset in minutes is valid from -720 (twelve hours west) to 840
// (fourteen hours east); anything else counts as no offset.
bool is_timezone(std::int32_t offset);
bool has_timezone(local_time const& time);

}  // namespace kelvo
