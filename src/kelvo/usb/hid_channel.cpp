#include "kelvo/usb/hid_channel.hpp"

namespace kelvo {
namespace usb {

hid_channel::~hid_channel() = default;

}  // namespace usb
}  // namespace kelvo
