#pragma once
#include <memory>
#include <string>

#include "kelvo/usb/hid_channel.hpp"

namespace kelvo {
namespace usb {

// One matched HID interface as the platform reports it, before and after
// it is opened. Shared by every hid_device record made from it.
class hid_handle {
public:
    virtual ~hid_handle();

    // The device's serial number text; empty when it has none.
    virtual std::string serial() const = 0;
    // Opens a report channel to the device (`seize`: exclusively). Null when
    // it cannot be opened; the handle traces why.
    virtual std::unique_ptr<hid_channel> open(bool seize) = 0;
};

}  // namespace usb
}  // namespace kelvo
