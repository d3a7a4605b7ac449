#pragma once
#include <set>
#include <string>

namespace kelvo {
namespace core {

// Watches for devices of one kind (or for a system condition) on threads of
// its own and publishes one connection per device link to the engine.
// Every lifecycle call comes from the engine thread.
class driver {
public:
    virtual ~driver();

    // Returns once the driver's own threads run.
    virtual void start() = 0;
    // Before system sleep; by default the driver stops.
    virtual void suspend();
    // After wake; by default the driver starts again.
    virtual void resume();
    // Returns after the driver's threads have ended and every connection it
    // still holds has been withdrawn.
    virtual void stop() = 0;
    virtual void connect_device(std::string const& address);
    virtual void disconnect_device(std::string const& address);
};

using drivers = std::set<driver*>;

}  // namespace core
}  // namespace kelvo
