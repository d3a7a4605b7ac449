#pragma once
#include <cstdint>

namespace kelvo {
namespace dorvik {

// The USB ids of the network adapter a network device presents: the
// maker's vendor id (the one the USB transports match) and product id 9.
constexpr std::uint16_t rndis_vendor_id = 0x2F5C;
constexpr std::uint16_t rndis_product_id = 0x0009;

}  // namespace dorvik
}  // namespace kelvo
