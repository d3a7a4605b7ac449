#pragma once
#include "kelvo/core/session.hpp"

namespace kelvo::core {

// The core session behind a public session handle, for the operations that
// need its queries and notifications; kelvo::insufficient_permissions for a
// session that is not the library's own. The handle's constness is dropped:
// a const operation still exchanges messages with the device.
session& core_session_of(kelvo::session const& handle);

}  // namespace kelvo::core
