#pragma once
#include <cstdint>

#include "kelvo/usb/usb_ids.hpp"

namespace kelvo {
namespace dorvik {

// The USB ids of the network adapter a network device presents: the
// maker's vendor id (the one the USB transports match) and product id 9.
constexpr std::uint16_t rndis_vendor_id = usb::maker_vendor_id;
constexpr std::uint16_t rndis_product_id = 0x0009;

}  // namespace dorvik
}  // namespace kelvo
