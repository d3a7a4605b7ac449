// kelvo::session's queries with a result: battery, inactivity pre-alert,
// disk cleanup and challenge token. A device that answers that it is
// rebooting is read like one that succeeded; when it sent no complete result
// the parse fails.
#include "kelvo/core/disk_space_reply.hpp"
#include "kelvo/core/session_access.hpp"
#include "kelvo/core/session_exchanges.hpp"
#include "kelvo/session.hpp"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"

namespace kelvo {
namespace {

using core::exchange_rule;
using core::resend_group;

std::size_t const nonce_size = 16;

template <class Result>
Result ask(session const& handle, int query, google::protobuf::Message const* params, exchange_rule const& rule,
           char const* failure_text = nullptr)
{
    return core::query_result<Result>(core::core_session_of(handle), query, params, rule, failure_text);
}

}  // namespace

kelvo::battery_status session::battery_status() const
{
    auto const reply = ask<protocol::PbKFtpBatteryStatusResult>(
        *this, protocol::GET_BATTERY_STATUS, nullptr, exchange_rule{resend_group::result_query, "BATTERY_STATUS"});
    auto const percent = static_cast<std::int32_t>(reply.battery_status());
    return reply.has_charging() ? kelvo::battery_status(percent, reply.charging()) : kelvo::battery_status(percent);
}

bool session::inactivity_status() const
{
    return ask<protocol::PbKFtpGetInactivityPreAlertResult>(
               *this, protocol::GET_INACTIVITY_PRE_ALERT, nullptr,
               exchange_rule{resend_group::result_query, "INACTIVITY_STATUS"})
        .inactivity_pre_alert_on();
}

disk_space session::cleanup_disk(unsigned long long required_bytes)
{
    protocol::PbKFtpCleanupDiskSpaceParams params;
    params.set_required_bytes(required_bytes);
    auto const reply = ask<protocol::PbKFtpDiskSpaceResult>(
        *this, protocol::CLEANUP_DISK_SPACE, &params, exchange_rule{resend_group::result_query, "CLEANUP_DISK_SPACE"});
    return core::disk_space_of(reply);
}

std::string session::generate_challenge_token(unsigned int user, unsigned char const* nonce) const
{
    // The nonce and the token are secrets of the device's login: they travel
    // to and from the device only.
    protocol::PbKFtpGenerateChallengeTokenParams params;
    params.set_user_id(user);
    params.set_nonse(reinterpret_cast<char const*>(nonce), nonce_size);
    auto const reply = ask<protocol::PbKFtpGenerateChallengeTokenResult>(
        *this, protocol::GENERATE_CHALLENGE_TOKEN, &params,
        exchange_rule{resend_group::result_query, "GENERATE_CHALLENGE_TOKEN", user},
        "Failed to parse challenge token from result.");
    return reply.token();
}

}  // namespace kelvo
