/*
 * Recovers the library's own session from a public handle by dynamic_cast, throwing
 * insufficient_permissions for any other implementation.
 */
#include "kelvo/core/session_access.hpp"

#include "kelvo/insufficient_permissions.hpp"

namespace kelvo::core {

session& core_session_of(kelvo::session const& handle)
{
    auto* core_session = dynamic_cast<session const*>(&handle);
    if (!core_session)
        throw insufficient_permissions();
    return const_cast<session&>(*core_session);
}

}  // namespace kelvo::core
