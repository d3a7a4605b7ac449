/*
 * Sends a session request again while its group's rule asks for it, then settles the final status:
 * success and the codes a group accepts come back, and every other code goes to handle_error.
 */
#include "kelvo/core/send_with_resends.hpp"

#include "kelvo/core/repeat_exchange.hpp"
#include "kelvo/core/status_tables.hpp"
#include "kftp_error.pb.h"

namespace kelvo::core {
namespace {

bool sends_again(resend_group group, int code)
{
    // TRY_AGAIN is sent again for every group, REBOOTING only for a reading query, so a setting
    // query answered 1 goes on to settle.
    return code == protocol::TRY_AGAIN || (code == protocol::REBOOTING && group == resend_group::reading_query);
}

int settle(resend_group group, int code, std::string const& operation, unsigned int user)
{
    if (code == protocol::OPERATION_SUCCEEDED)
        return code;
    if (code == protocol::NOT_IMPLEMENTED && group == resend_group::sync_notification)
        return code;
    handle_error(code, std::string(), operation, user);
    return code;
}

}  // namespace

int send_with_resends(resend_group group, std::string const& operation, std::function<int()> const& exchange,
                      unsigned int user, resend_limit const& limit)
{
    int const code = repeat_exchange(
        exchange, [group](int answer) { return sends_again(group, answer); }, operation, limit);
    return settle(group, code, operation, user);
}

}  // namespace kelvo::core
