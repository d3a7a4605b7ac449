#pragma once
#include <string>

#include "kelvo/usb/hid_handle.hpp"

namespace kelvo {
namespace usb {

// A matched hidraw interface: its device node (/dev/hidrawN) and the serial
// number of its USB device.
class hidraw_handle_linux : public hid_handle {
public:
    hidraw_handle_linux(std::string node, std::string serial);

    std::string serial() const override;
    // Opens the node for reading and writing; `seize` also takes an
    // exclusive lock on it. Traces why when it cannot.
    std::unique_ptr<hid_channel> open(bool seize) override;

private:
    std::string node_;
    std::string serial_;
};

}  // namespace usb
}  // namespace kelvo
