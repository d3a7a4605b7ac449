#pragma once
#include <string>

namespace kelvo {
namespace core {
class connection;
}

namespace usb {

// The engine messages that the USB links post: the publishing and
// withdrawal of a link and the device notifications. Each call only queues
// a message and returns at once. engine() forwards to the library's engine;
// tests record the calls instead.
class engine_poster {
public:
    virtual ~engine_poster();

    static engine_poster& engine();

    virtual void publish(unsigned long long device_id, core::connection* link) = 0;
    virtual void withdraw(unsigned long long device_id, core::connection* link) = 0;
    virtual void notification_received(unsigned long long device_id, int id, std::string const& parameters) = 0;
    virtual void idling(unsigned long long device_id) = 0;
    virtual void battery_status_change(unsigned long long device_id, int percent) = 0;
    virtual void battery_status_change(unsigned long long device_id, int percent, bool charging) = 0;
    virtual void sync_required(unsigned long long device_id) = 0;
};

}  // namespace usb
}  // namespace kelvo
