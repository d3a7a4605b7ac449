#pragma once
#include "kelvo/session.hpp"

namespace kelvo {

// Exclusive use of a session for a sequence of operations, over the core
// session's recursive lock mutex. By default a thread that finds the session
// held by another thread is refused at once with kelvo::system_busy; the same
// thread may nest locks in any mode. When the outermost lock is released, a
// cancel request still pending on the active link is withdrawn (unless
// no_revoke), so that it cannot end the next holder's operation.
class session_lock {
public:
    enum : unsigned int {
        no_revoke = 1,  // the last release leaves a pending cancel in place
        wait = 2,       // block until the session is free
    };

    // Follows each lock's life. The callbacks run inside constructors and
    // destructors and must not throw.
    class observer {
    public:
        // `holders` is the count before acquiring, read without the lock.
        virtual void acquiring(kelvo::session& session, unsigned long holders);
        virtual void acquired(kelvo::session& session, unsigned long holders);
        virtual void failed(kelvo::session& session, unsigned int flags);
        virtual void releasing(kelvo::session& session, unsigned long holders);
        // After the lock mutex has been unlocked.
        virtual void released(kelvo::session& session, unsigned long holders);
    };

    // The default observer, shared by every lock built without one.
    static observer unobserved;

    // kelvo::insufficient_permissions for a session that is not a core
    // session; kelvo::system_busy in try mode when another thread holds it.
    session_lock(kelvo::session& session, unsigned int flags);
    session_lock(kelvo::session& session, observer& observer, unsigned int flags);
    ~session_lock();

    session_lock(session_lock const&) = delete;
    session_lock& operator=(session_lock const&) = delete;

    // Releases the lock; a second call does nothing.
    void release();

private:
    void acquire();

    kelvo::session* session_;
    observer* observer_;
    unsigned int flags_;
};

}  // namespace kelvo
