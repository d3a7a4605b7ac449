/*
 * Holds the guard's already locked recursive mutex for its lifetime. Every dereference goes
 * through checked(), which throws session_expired for a null session.
 */
#include "SessionPointer.h"

#include "kelvo/session_expired.hpp"

namespace VantorLib {

SessionPointer::SessionPointer(kelvo::session* session, std::recursive_mutex& mutex)
    : _mutex(&mutex), _session(session)
{
}

SessionPointer::~SessionPointer()
{
    // Undoes exactly one lock, so nested pointers on one thread release the recursive mutex one
    // level each.
    _mutex->unlock();
}

kelvo::session* SessionPointer::checked() const
{
    if (!_session)
        throw kelvo::session_expired();
    return _session;
}

kelvo::session* SessionPointer::operator->()
{
    return checked();
}

const kelvo::session* SessionPointer::operator->() const
{
    return checked();
}

kelvo::session& SessionPointer::operator*()
{
    return *checked();
}

const kelvo::session& SessionPointer::operator*() const
{
    return *checked();
}

}  // namespace VantorLib
