#pragma once
#include <cstdint>

namespace kelvo {

// A count of milliseconds.
using millis = std::uint64_t;

}  // namespace kelvo
