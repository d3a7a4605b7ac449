#pragma once
#include <QMetaType>
#include <mutex>

#include "SessionPointer.h"

namespace VantorLib {

// The only way to a device library session: the session pointer, which the
// listener clears (nullify()) when the device goes, behind a recursive
// mutex that every device operation holds for its whole length through a
// SessionPointer.
//
// Threads and locks: getSessionPointer() and nullify() wait while another
// thread holds the recursive mutex; the same thread may take it again.
// cancel() runs on any thread and never waits for that mutex: it takes only
// a small cancel mutex, which nullify() takes too, so that it never reaches
// a session the library is about to delete. Lock order: the recursive mutex,
// then the cancel mutex, then the session's own link mutexes.
class SessionGuard {
public:
    // Marks a device operation in progress (it holds the session lock), so
    // that cancel() reaches it. Nests; must end before the session lock is
    // released, so that the lock's release withdraws a cancel that came too
    // late for the operation.
    class RunningOperation {
    public:
        explicit RunningOperation(SessionGuard& guard);
        ~RunningOperation();
        RunningOperation(const RunningOperation&) = delete;
        RunningOperation& operator=(const RunningOperation&) = delete;

    private:
        SessionGuard& _guard;
    };

    explicit SessionGuard(kelvo::session* session);
    // Copies the session pointer; the copy has mutexes of its own.
    SessionGuard(const SessionGuard& other);
    SessionGuard& operator=(const SessionGuard&) = delete;

    SessionPointer getSessionPointer();
    // Clears the session pointer; waits until no SessionPointer of this
    // guard is alive on another thread.
    void nullify();
    // Asks the operation running under this guard to stop (the session's
    // cancel()). Does nothing when no operation runs or the device has gone.
    void cancel();
    // Whether the guard still holds its session (false once nullified).
    // Never waits for an operation: takes only the cancel mutex.
    bool hasSession() const;

    // Who frees the guard: the listener maps it while the library reports
    // its session, a device worker owns it from the worker's creation, and
    // whichever of the two lets go last frees it. Each decision is taken
    // under the cancel mutex, so the listener and a worker on different
    // threads never both free the guard, nor both leave it.
    void markOwnedByWorker();
    // The listener has entered the guard in its map.
    void markMapped();
    // The listener has dropped its map entry: true when no worker owns the
    // guard, so that the listener frees it.
    bool unmap();
    // The owning worker lets go, never reaching the listener (which may be
    // gone already): true when the listener still maps the guard and will
    // free it; false when the caller frees it.
    bool leaveToListener();

private:
    kelvo::session* _session;
    std::recursive_mutex _mutex;
    mutable std::mutex _cancelMutex;
    int _runningOperations = 0;
    bool _ownedByWorker = false;
    bool _mapped = false;
};

}  // namespace VantorLib

Q_DECLARE_METATYPE(VantorLib::SessionGuard*)
