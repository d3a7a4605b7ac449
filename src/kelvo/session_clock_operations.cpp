// kelvo::session's two device clocks: the local time the device shows its
// user and its system time in universal time.
#include "kelvo/core/session_access.hpp"
#include "kelvo/core/session_exchanges.hpp"
#include "kelvo/session.hpp"
#include "kelvo/time_conversions.hpp"
#include "kelvo/time_zone.hpp"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"

namespace kelvo {
namespace {

using core::exchange_rule;
using core::resend_group;

// Sends a reading query with no parameters and parses the reply into Result; failure_text is
// passed on to core::query_result along with the operation name.
template <class Result>
Result read_clock(session const& handle, int query, char const* operation, char const* failure_text)
{
    return core::query_result<Result>(core::core_session_of(handle), query, nullptr,
                                      exchange_rule{resend_group::reading_query, operation}, failure_text);
}

// Copies only date and time; the callers add the time-zone offset or the trusted flag, the fields
// in which the two clock messages differ.
template <class Params, class Clock>
Params clock_params(Clock const& from)
{
    Params params;
    date2pbdate(*params.mutable_date(), from.date);
    time2pbtime(*params.mutable_time(), from.time);
    return params;
}

// Reply may be either clock result; each caller reads its extra field itself.
template <class Clock, class Reply>
Clock clock_of(Reply const& reply)
{
    Clock clock;
    pbdate2date(clock.date, reply.date());
    pbtime2time(clock.time, reply.time());
    return clock;
}

}  // namespace

local_time session::user_time() const
{
    auto const reply = read_clock<protocol::PbKFtpGetLocalTimeResult>(
        *this, protocol::GET_LOCAL_TIME, "GET_LOCAL_TIME", "Failed to parse local time information.");
    local_time clock = clock_of<local_time>(reply);
    // A reply without tz_offset gives no_timezone() rather than zero, so an offset of zero stays
    // distinct from having no zone.
    clock.time_zone = reply.has_tz_offset() ? reply.tz_offset() : no_timezone();
    return clock;
}

universal_time session::system_time() const
{
    auto const reply = read_clock<protocol::PbKFtpGetSystemTimeResult>(
        *this, protocol::GET_SYSTEM_TIME, "GET_SYSTEM_TIME", "Failed to parse system time information.");
    universal_time clock = clock_of<universal_time>(reply);
    clock.trusted = reply.trusted();
    return clock;
}

void session::user_time(local_time const& time)
{
    auto params = clock_params<protocol::PbKFtpSetLocalTimeParams>(time);
    // Only a clock that has a time zone sets tz_offset; otherwise the field stays unset in the
    // request.
    if (has_timezone(time))
        params.set_tz_offset(time.time_zone);
    // Setting a clock uses the setting_query resend group, while reading one uses reading_query.
    core::send_query(core::core_session_of(*this), protocol::SET_LOCAL_TIME, &params,
                     exchange_rule{resend_group::setting_query, "SET_LOCAL_TIME"});
}

void session::system_time(universal_time const& time)
{
    auto params = clock_params<protocol::PbKFtpSetSystemTimeParams>(time);
    // The trusted flag travels unchanged in both directions, read in system_time() and sent here.
    params.set_trusted(time.trusted);
    core::send_query(core::core_session_of(*this), protocol::SET_SYSTEM_TIME, &params,
                     exchange_rule{resend_group::setting_query, "SET_SYSTEM_TIME"});
}

}  // namespace kelvo
