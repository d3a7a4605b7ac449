#pragma once
#include <functional>
#include <string>

namespace sim {

// A device-to-host notification: its id and its serialised parameters
// (empty for a notification without parameters).
struct notification {
    int id = 0;
    std::string params;
};

// Where a framing takes the device's notifications (see device_port).
using notification_sink = std::function<void(notification const&)>;

}  // namespace sim
