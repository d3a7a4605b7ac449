#pragma once
#include <cstdint>

namespace kelvo {
namespace usb {

// The maker's USB vendor id, shared by every USB product of the maker
// (data/udev/70-corvane.rules names the same value).
constexpr std::uint16_t maker_vendor_id = 0x2F5C;
// The product id of the training computers' HID interface.
constexpr std::uint16_t hid_product_id = 0x0008;
// The product id of the training computers' CDC-ACM serial interface.
constexpr std::uint16_t cdc_acm_product_id = 0x0014;

}  // namespace usb
}  // namespace kelvo
