#pragma once
#include <string>

namespace kelvo {
namespace dorvik {

// Where a network link posts the notifications of its device: the engine
// (engine_notification_sink), or a recorder in tests. Both calls return at
// once; they are made on the link's connection thread.
class notification_sink {
public:
    virtual ~notification_sink() = default;
    // Every device-to-host notification, with its raw parameter bytes.
    virtual void notification_received(unsigned long long device_id, int id,
                                       std::string const& parameters) = 0;
    // The device reports that it is idle.
    virtual void idling(unsigned long long device_id) = 0;
};

}  // namespace dorvik
}  // namespace kelvo
