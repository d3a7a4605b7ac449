/*
 * Checks whether an offset in minutes lies in the valid range; a local_time has a time zone only
 * when its offset does.
 */
#include "kelvo/time_zone.hpp"

#include "kelvo/local_time.hpp"

namespace kelvo {

namespace {

constexpr std::int32_t westmost_offset = -720;
constexpr std::int32_t eastmost_offset = 840;

}  // namespace

bool is_timezone(std::int32_t offset)
{
    // no_timezone(), the smallest int32, falls outside the range and so reads as no offset.
    return offset >= westmost_offset && offset <= eastmost_offset;
}

bool has_timezone(local_time const& time)
{
    return is_timezone(time.time_zone);
}

}  // namespace kelvo
