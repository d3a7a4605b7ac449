/*
 * Saves TZ, or its absence, before setting the new zone; the destructor restores that state, and
 * tzset() makes each change take effect.
 */
#include "support/time_zone_override.hpp"

#include <cstdlib>
#include <ctime>

time_zone_override::time_zone_override(std::string const& zone)
{
    char const* previous = std::getenv("TZ");
    had_zone_ = previous != nullptr;
    if (had_zone_)
        previous_ = previous;
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
}

time_zone_override::~time_zone_override()
{
    if (had_zone_)
        ::setenv("TZ", previous_.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
