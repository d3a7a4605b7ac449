/*
 * Implements session_lock, which holds a core session's recursive lock mutex from construction to
 * destruction and reports each step to an observer. acquire() either blocks or only tries the
 * mutex, depending on the wait flag, and counts holders. release() lowers the count; when the
 * outermost holder lets go, it calls revoke() on the active link unless no_revoke is set, then
 * unlocks.
 */
#include "kelvo/session_lock.hpp"

#include "kelvo/core/session.hpp"
#include "kelvo/insufficient_permissions.hpp"
#include "kelvo/system_busy.hpp"

namespace kelvo {

void session_lock::observer::acquiring(kelvo::session&, unsigned long) {}
void session_lock::observer::acquired(kelvo::session&, unsigned long) {}
void session_lock::observer::failed(kelvo::session&, unsigned int) {}
void session_lock::observer::releasing(kelvo::session&, unsigned long) {}
void session_lock::observer::released(kelvo::session&, unsigned long) {}

// The default observer, whose callbacks do nothing; it is used when the caller gives none.
session_lock::observer session_lock::unobserved;

session_lock::session_lock(kelvo::session& session, unsigned int flags)
    : session_(&session), observer_(&unobserved), flags_(flags)
{
    acquire();
}

session_lock::session_lock(kelvo::session& session, observer& observer, unsigned int flags)
    : session_(&session), observer_(&observer), flags_(flags)
{
    acquire();
}

session_lock::~session_lock()
{
    release();
}

void session_lock::acquire()
{
    // Only a core session has a lock mutex.
    auto* core_session = dynamic_cast<core::session*>(session_);
    // holders_ is read before the mutex is taken, so the count reported to acquiring may change
    // before acquired.
    observer_->acquiring(*session_, core_session ? core_session->holders_.load() : 0);

    std::recursive_mutex* mutex = core_session ? core_session->lock_mutex_.get() : nullptr;
    if (!mutex) {
        observer_->failed(*session_, flags_);
        // A session that is not a core session, or one that has no lock mutex, cannot be locked at
        // all.
        throw insufficient_permissions();
    }
    if (flags_ & wait) {
        mutex->lock();
    } else if (!mutex->try_lock()) {
        observer_->failed(*session_, flags_);
        throw system_busy();
    }
    // The count rises only once the mutex is held; the same thread locking again recursively
    // raises it above 1.
    unsigned long const holders = ++core_session->holders_;
    observer_->acquired(*session_, holders);
}

void session_lock::release()
{
    // session_ is nulled on the first release, so any later call does nothing.
    if (!session_)
        return;
    // The static_cast relies on acquire() having thrown for anything but a core session.
    auto& held = static_cast<core::session&>(*session_);
    session_ = nullptr;

    unsigned long const before = held.holders_.load();
    observer_->releasing(held, before);
    --held.holders_;

    std::lock_guard<std::mutex> change(held.link_change_mutex_);
    // before == 1 means this was the outermost holder. link_change_mutex_ keeps active_ from
    // changing while revoke() runs.
    if (before == 1 && held.active_ && !(flags_ & no_revoke)) {
        try {
            held.active_->revoke();
        } catch (...) {
            // Release runs in a destructor; a link that fails to withdraw
            // its cancel request must not end the process.
        }
    }
    // The mutex is unlocked only after revoke(), so no other thread can take the lock before the
    // link has been handled.
    held.lock_mutex_->unlock();
    observer_->released(held, before - 1);
}

}  // namespace kelvo
