/*
 * Scoped guard that turns a client's notification listening off for its lifetime and on at
 * destruction, whatever it was before, tracing each change.
 */
#include "kelvo/dorvik/listening_lock.hpp"

#include "kelvo/dorvik/kftp_client.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace dorvik {

listening_lock::listening_lock(kftp_client& client) : client_(client)
{
    tracef("kftp_client", __LINE__, "listening_lock", "notification disabled");
    client_.set_notification_listening(false);
}

listening_lock::~listening_lock()
{
    tracef("kftp_client", __LINE__, "~listening_lock", "notification enabled");
    client_.set_notification_listening(true);
}

}  // namespace dorvik
}  // namespace kelvo
