#include "SessionGuard.h"

#include <QMutexLocker>

#include "kelvo/session.hpp"

namespace VantorLib {

SessionGuard::RunningOperation::RunningOperation(SessionGuard& guard)
    : _guard(guard)
{
    QMutexLocker lock(&_guard._cancelMutex);
    ++_guard._runningOperations;
}

SessionGuard::RunningOperation::~RunningOperation()
{
    QMutexLocker lock(&_guard._cancelMutex);
    --_guard._runningOperations;
}

SessionGuard::SessionGuard(kelvo::session* session)
    : _session(session)
{
}

SessionGuard::SessionGuard(const SessionGuard& other)
{
    QMutexLocker lock(&other._cancelMutex);
    _session = other._session;
}

SessionPointer SessionGuard::getSessionPointer()
{
    _mutex.lock();
    return SessionPointer(_session, _mutex);
}

void SessionGuard::nullify()
{
    QMutexLocker operation(&_mutex);
    QMutexLocker lock(&_cancelMutex);
    _session = nullptr;
}

void SessionGuard::cancel()
{
    QMutexLocker lock(&_cancelMutex);
    if (_session && _runningOperations > 0)
        _session->cancel();
}

}  // namespace VantorLib
