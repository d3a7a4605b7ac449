#pragma once
#include <QMetaType>
#include <atomic>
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

    // A device worker owns the guard and deletes it; a guard that no worker
    // took is the listener's to free when its device goes.
    void markOwnedByWorker() { _ownedByWorker = true; }
    bool isOwnedByWorker() const { return _ownedByWorker; }

private:
    kelvo::session* _session;
    std::recursive_mutex _mutex;
    mutable std::mutex _cancelMutex;
    int _runningOperations = 0;
    std::atomic<bool> _ownedByWorker{false};
};

}  // namespace VantorLib

Q_DECLARE_METATYPE(VantorLib::SessionGuard*)
