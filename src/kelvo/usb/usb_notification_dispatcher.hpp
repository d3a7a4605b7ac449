#pragma once
#include <sstream>

#include "kelvo/core/engine_port.hpp"

namespace kelvo {
namespace usb {

// Hands the device notifications of a USB link to the engine: every one raw
// first, then idling, battery changes and sync requests as engine messages
// of their own. The two USB links differ in the rules below. Called on the
// thread that read the notification; it only posts to the engine.
class usb_notification_dispatcher {
public:
    struct rules {
        // The traces' source and function: the link's own.
        char const* source;
        char const* function;
        // The battery change carries the charging flag whenever the device
        // sent it; otherwise only when the device sent it as true.
        bool charging_when_present;
        // A notification that does not parse or whose id the link does not
        // know is traced and answered false; otherwise dropped silently.
        bool report_unhandled;
    };

    usb_notification_dispatcher(core::engine_port& engine, unsigned long long device_id, rules link_rules);

    // False when the notification could not be handled (only under
    // report_unhandled). Parses `params` from its read position.
    bool dispatch(int id, std::stringstream& params) const;

private:
    bool filesystem_modified(std::stringstream& params) const;
    void battery_status(std::stringstream& params) const;
    bool unknown(int id) const;

    core::engine_port& engine_;
    unsigned long long const device_id_;
    rules const rules_;
};

}  // namespace usb
}  // namespace kelvo
