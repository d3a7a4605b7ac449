#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kelvo {
namespace usb {

// A device node (a tty, a hidraw interface) that belongs to a USB device,
// as the platform reports it.
struct usb_node {
    // Names the node until it disappears (its device number on Linux).
    std::uint64_t entry = 0;
    // The path to open; empty when the platform gives none.
    std::string devnode;
    // The USB device's ids; empty when missing or unreadable.
    std::optional<std::uint16_t> vendor_id;
    std::optional<std::uint16_t> product_id;
    // The USB device's serial number text; empty when it has none.
    std::string serial;
};

}  // namespace usb
}  // namespace kelvo
