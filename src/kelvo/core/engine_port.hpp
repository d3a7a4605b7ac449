#pragma once
#include <condition_variable>
#include <mutex>
#include <string>

#include "kelvo/millis.hpp"

namespace kelvo {
namespace core {

class connection;

// The one way from the transports to the engine: what drivers and links
// hand it (links, device notifications) and what the power driver asks of
// it (suspending and resuming the drivers). engine() is the library's
// engine; tests put a recorder in its place. Every driver and link gets its
// port at construction.
//
// Threads: called from driver threads and link threads, never holding a
// lock that the engine takes. Every call but suspend_drivers() and
// resume_drivers() only queues a message and returns at once; a published
// link belongs to the engine until it has been withdrawn, closed and
// deleted (on another thread than the one that withdrew it).
class engine_port {
public:
    virtual ~engine_port();

    static engine_port& engine();

    // Every driver of this system publishes with delay 0.
    virtual void publish(unsigned long long device_id, connection* link, kelvo::millis delay) = 0;
    virtual void withdraw(unsigned long long device_id, connection* link) = 0;

    // A device notification: its id and raw parameter bytes.
    virtual void notification_received(unsigned long long device_id, int id, std::string const& parameters) = 0;
    virtual void idling(unsigned long long device_id) = 0;
    virtual void battery_status_change(unsigned long long device_id, int percent) = 0;
    virtual void battery_status_change(unsigned long long device_id, int percent, bool charging) = 0;
    virtual void sync_required(unsigned long long device_id) = 0;

    // The caller holds `m`. True when every driver will be suspended: the
    // caller then waits on `c`, which is notified under `m` once they are,
    // and later calls resume_drivers() on the same thread; false when there
    // is nothing to suspend and nothing to wait for.
    virtual bool suspend_drivers(std::mutex& m, std::condition_variable& c) = 0;
    // After a suspend_drivers() that answered true; `c` is notified under
    // `m` once every driver has been resumed.
    virtual void resume_drivers(std::mutex& m, std::condition_variable& c) = 0;
};

}  // namespace core
}  // namespace kelvo
