#include "kelvo/usb/hid_handle.hpp"

namespace kelvo {
namespace usb {

hid_handle::~hid_handle() = default;

}  // namespace usb
}  // namespace kelvo
