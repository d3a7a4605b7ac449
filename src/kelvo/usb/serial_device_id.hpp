#pragma once
#include <string>

namespace kelvo {
namespace usb {

// The device id of a USB training computer: its serial number text read as
// a hexadecimal number (leading white space skipped, reading stops at the
// first character that is not a hexadecimal digit; no digits give 0).
unsigned long long serial_device_id(std::string const& serial);

}  // namespace usb
}  // namespace kelvo
