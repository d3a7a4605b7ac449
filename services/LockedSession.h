#pragma once
#include "SessionGuard.h"
#include "kelvo/session_lock.hpp"

namespace VantorLib {

// One device operation's hold on its session, taken in the fixed order: the
// guard's mutex (through a SessionPointer), the library's session lock in
// try mode, then the mark that lets the guard's cancel() reach the
// operation. Released in the opposite order when it goes out of scope.
//
// Errors: kelvo::session_expired when the device has gone (the guard holds
// no session), kelvo::system_busy when another thread holds the session
// lock, kelvo::insufficient_permissions for a session without a lock.
class LockedSession {
public:
    explicit LockedSession(SessionGuard& guard);
    LockedSession(const LockedSession&) = delete;
    LockedSession& operator=(const LockedSession&) = delete;

    kelvo::session& session() { return *_pointer; }

private:
    SessionPointer _pointer;
    kelvo::session_lock _lock;
    SessionGuard::RunningOperation _running;
};

}  // namespace VantorLib
