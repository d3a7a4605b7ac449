#include "kelvo/usb/hid_device_source.hpp"

namespace kelvo {
namespace usb {

hid_device_events::~hid_device_events() = default;
hid_device_source::~hid_device_source() = default;

}  // namespace usb
}  // namespace kelvo
