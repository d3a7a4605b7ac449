#include "kelvo/core/send_with_resends.hpp"

#include "kelvo/core/status_codes.hpp"
#include "kelvo/trace.hpp"
#include "kelvo/try_again.hpp"
#include "kftp_error.pb.h"

namespace kelvo::core {
namespace {

bool sends_again(resend_group group, int code)
{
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
    auto const first = limit.now();
    for (unsigned int sent = 1;; ++sent) {
        int const code = exchange();
        if (!sends_again(group, code))
            return settle(group, code, operation, user);
        if (sent >= limit.tries || limit.now() - first >= limit.span) {
            tracef("src/kelvo/core/send_with_resends", __LINE__,
                   "int kelvo::core::send_with_resends(kelvo::core::resend_group, const std::string &, "
                   "const std::function<int ()> &, unsigned int, const kelvo::core::resend_limit &)",
                   "%s: the device still answers %d after %u sends; giving up.", operation.c_str(), code, sent);
            throw try_again();
        }
        limit.sleep(limit.pause);
    }
}

}  // namespace kelvo::core
