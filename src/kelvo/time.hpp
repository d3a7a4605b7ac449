#pragma once
#include <cstdint>

namespace kelvo {

// A time of day; values out of range are carried unchanged.
struct time {
    std::uint8_t hour = 0;          // 0 to 23
    std::uint8_t minute = 0;        // 0 to 59
    std::uint8_t second = 0;        // 0 to 59
    std::uint16_t millisecond = 0;  // 0 to 999
};

}  // namespace kelvo
