#pragma once
#include <sstream>

namespace kelvo {
namespace usb {

// Receives the complete device notifications of a hid_device (the
// hid_connection; tests put their own). Called on the device's listener
// thread, or on the thread of a running host operation.
class hid_notification_handler {
public:
    virtual ~hid_notification_handler();

    // False when the notification could not be handled; the framing then
    // traces how far `params` was read.
    virtual bool notification(int id, std::stringstream& params) = 0;
};

}  // namespace usb
}  // namespace kelvo
