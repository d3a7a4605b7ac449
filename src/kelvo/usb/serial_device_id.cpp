/*
 * Parses a USB serial number's text as hexadecimal into a device id; no leading digit gives 0.
 */
#include "kelvo/usb/serial_device_id.hpp"

#include <sstream>

namespace kelvo {
namespace usb {

unsigned long long serial_device_id(std::string const& serial)
{
    std::istringstream text(serial);
    unsigned long long id = 0;
    if (!(text >> std::hex >> id))
        return 0;
    return id;
}

}  // namespace usb
}  // namespace kelvo
