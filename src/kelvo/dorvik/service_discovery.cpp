/*
 * Out-of-line destructors for the DNS-SD interface and its events listener.
 */
#include "kelvo/dorvik/service_discovery.hpp"

namespace kelvo {
namespace dorvik {

service_discovery::events::~events() = default;
service_discovery::~service_discovery() = default;

}  // namespace dorvik
}  // namespace kelvo
