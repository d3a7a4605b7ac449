/*
 * Builds session_expired as a link_lost with a fixed message, optionally carrying the exception
 * that caused it.
 */
#include "kelvo/session_expired.hpp"

namespace kelvo {

session_expired::session_expired()
    : link_lost("Session expired.")
{}

session_expired::session_expired(std::exception const& cause)
    : link_lost("Session expired.", cause)
{}

session_expired::~session_expired() = default;

}  // namespace kelvo
