#pragma once
#include <cstdint>

namespace kelvo {

// A calendar date; values out of range are carried unchanged.
struct date {
    std::uint32_t year = 0;
    std::uint8_t month = 0;  // 1 to 12
    std::uint8_t day = 0;    // 1 to 31
};

}  // namespace kelvo
