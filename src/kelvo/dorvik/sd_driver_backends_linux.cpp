/*
 * Builds the Linux backends of the network driver: Avahi for DNS-SD, a udev watcher matching the
 * maker's RNDIS vendor and product ids, and a connector that makes a Linux TCP stream pair for
 * each endpoint it connects to.
 */
#include "kelvo/dorvik/avahi_service_discovery_linux.hpp"
#include "kelvo/dorvik/kftp_client_connector.hpp"
#include "kelvo/dorvik/rndis_ids.hpp"
#include "kelvo/dorvik/sd_driver.hpp"
#include "kelvo/dorvik/tcp_stream_pair_linux.hpp"
#include "kelvo/dorvik/udev_rndis_adapter_source_linux.hpp"

namespace kelvo {
namespace dorvik {

sd_driver::backends sd_driver::system_backends()
{
    backends parts;
    parts.discovery = std::make_unique<avahi_service_discovery_linux>();
    parts.adapters = std::make_unique<udev_rndis_adapter_source_linux>(rndis_vendor_id, rndis_product_id);
    parts.connector = std::make_unique<kftp_client_connector>(
        [](tcp_endpoint const& endpoint) { return std::make_unique<tcp_stream_pair_linux>(endpoint); });
    return parts;
}

}  // namespace dorvik
}  // namespace kelvo
