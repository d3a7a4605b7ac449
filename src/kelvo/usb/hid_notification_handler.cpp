#include "kelvo/usb/hid_notification_handler.hpp"

namespace kelvo {
namespace usb {

hid_notification_handler::~hid_notification_handler() = default;

}  // namespace usb
}  // namespace kelvo
