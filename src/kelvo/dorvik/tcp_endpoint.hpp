#pragma once
#include <cstdint>
#include <string>

namespace kelvo {
namespace dorvik {

// Where a network device's kftp service listens: an IPv6 or IPv4 address in
// text form, the port and, for an IPv6 link-local address, the index of the
// network interface it belongs to (0 otherwise).
struct tcp_endpoint {
    std::string address;
    std::uint16_t port = 0;
    std::uint32_t scope_id = 0;
};

}  // namespace dorvik
}  // namespace kelvo
