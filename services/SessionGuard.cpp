/*
 * Implements the guard's two locks. The recursive mutex, taken by getSessionPointer() and released
 * by the returned SessionPointer, serialises device operations. The cancel mutex guards the
 * pointer, the running count and the ownership flags, so cancel() and hasSession() read them while
 * an operation holds the recursive mutex.
 */
#include "SessionGuard.h"

#include "kelvo/session.hpp"

namespace VantorLib {

SessionGuard::RunningOperation::RunningOperation(SessionGuard& guard)
    : _guard(guard)
{
    std::lock_guard<std::mutex> lock(_guard._cancelMutex);
    ++_guard._runningOperations;
}

SessionGuard::RunningOperation::~RunningOperation()
{
    std::lock_guard<std::mutex> lock(_guard._cancelMutex);
    --_guard._runningOperations;
}

SessionGuard::SessionGuard(kelvo::session* session)
    : _session(session)
{
}

SessionGuard::SessionGuard(const SessionGuard& other)
{
    std::lock_guard<std::mutex> lock(other._cancelMutex);
    _session = other._session;
}

SessionPointer SessionGuard::getSessionPointer()
{
    // Left locked here and unlocked by the SessionPointer's destructor, which must run on this
    // same thread, as std::recursive_mutex requires.
    _mutex.lock();
    return SessionPointer(_session, _mutex);
}

void SessionGuard::nullify()
{
    // Taking the recursive mutex first waits out any operation on another thread and keeps the
    // lock order: recursive mutex, then cancel mutex.
    std::lock_guard<std::recursive_mutex> operation(_mutex);
    std::lock_guard<std::mutex> lock(_cancelMutex);
    _session = nullptr;
}

void SessionGuard::cancel()
{
    std::lock_guard<std::mutex> lock(_cancelMutex);
    if (_session && _runningOperations > 0)
        _session->cancel();
}

bool SessionGuard::hasSession() const
{
    std::lock_guard<std::mutex> lock(_cancelMutex);
    return _session != nullptr;
}

void SessionGuard::markOwnedByWorker()
{
    std::lock_guard<std::mutex> lock(_cancelMutex);
    _ownedByWorker = true;
}

void SessionGuard::markMapped()
{
    std::lock_guard<std::mutex> lock(_cancelMutex);
    _mapped = true;
}

bool SessionGuard::unmap()
{
    std::lock_guard<std::mutex> lock(_cancelMutex);
    _mapped = false;
    return !_ownedByWorker;
}

bool SessionGuard::leaveToListener()
{
    std::lock_guard<std::mutex> lock(_cancelMutex);
    _ownedByWorker = false;
    return _mapped;
}

}  // namespace VantorLib
