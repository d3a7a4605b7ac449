/*
 * Acts on a lost link only when the session for its device owns it; the link is then closed, taken
 * from the session and deleted, and the engine conceals or reduces the device by what remove()
 * reports.
 */
#include "kelvo/core/withdraw_connection.hpp"

#include "kelvo/core/connection.hpp"
#include "kelvo/core/engine.hpp"
#include "kelvo/core/session.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace core {

withdraw_connection::withdraw_connection(unsigned long long device_id, connection* link)
    : device_id_(device_id), link_(link)
{
}

void withdraw_connection::process(drivers&, listeners&, sessions& sessions)
{
    auto found = sessions.find(device_id_);
    if (found == sessions.end() || !found->second->owns_link(link_)) {
        // Only the low 32 bits of the id are printed, e.g. 0x123456789 shows as 23456789.
        tracef("src/kelvo/core/withdraw_connection", __LINE__,
               "virtual void kelvo::core::withdraw_connection::process(kelvo::core::drivers &, "
               "kelvo::core::listeners &, kelvo::core::sessions &)",
               "Not withdrawing a link that device %.8X does not have.", unsigned(device_id_));
        return;
    }
    link_->close();
    if (found->second->remove(link_))
        engine::conceal(device_id_);
    else
        engine::reduced(device_id_);
    delete link_;
}

}  // namespace core
}  // namespace kelvo
