#pragma once
#include <cstdint>

#include "kelvo/time.hpp"

namespace kelvo {

// Milliseconds; as a time of day, milliseconds since midnight.
using timespan = std::int64_t;

timespan time2timespan(time const& t);
// Reduces the count modulo one day first: -1 gives 23:59:59.999.
time& timespan2time(time& t, timespan span);

}  // namespace kelvo
