/*
 * Members initialise in declaration order, so _pointer is set before _lock reads the session
 * through it.
 */
#include "LockedSession.h"

namespace VantorLib {

LockedSession::LockedSession(SessionGuard& guard)
    : _pointer(guard.getSessionPointer()), _lock(*_pointer, 0), _running(guard)
{
}

}  // namespace VantorLib
