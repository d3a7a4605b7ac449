#pragma once
#include <mutex>

namespace kelvo {
class session;
}

namespace VantorLib {

// The lock-holding view of a SessionGuard that a device operation keeps on
// its stack for its whole length: it holds the guard's recursive mutex
// from construction to destruction and the session pointer as it was when
// the mutex was taken. Never copied: each one unlocks once.
class SessionPointer {
public:
    // Takes over `mutex`, which the caller has locked already.
    SessionPointer(kelvo::session* session, std::recursive_mutex& mutex);
    ~SessionPointer();
    SessionPointer(const SessionPointer&) = delete;
    SessionPointer& operator=(const SessionPointer&) = delete;

    explicit operator bool() const { return _session != nullptr; }
    bool operator!() const { return _session == nullptr; }

    // The session; kelvo::session_expired when the device has gone.
    kelvo::session* operator->();
    const kelvo::session* operator->() const;
    kelvo::session& operator*();
    const kelvo::session& operator*() const;
    // The session pointer, null once the device has gone; never throws.
    kelvo::session* raw() { return _session; }
    const kelvo::session* raw() const { return _session; }

    bool operator==(const kelvo::session* other) const { return _session == other; }
    bool operator!=(const kelvo::session* other) const { return _session != other; }
    bool operator<(const kelvo::session* other) const { return _session < other; }
    bool operator>(const kelvo::session* other) const { return _session > other; }
    bool operator<=(const kelvo::session* other) const { return _session <= other; }
    bool operator>=(const kelvo::session* other) const { return _session >= other; }

private:
    kelvo::session* checked() const;

    std::recursive_mutex* _mutex;
    kelvo::session* _session;
};

}  // namespace VantorLib
