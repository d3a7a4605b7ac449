#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "kelvo/core/driver.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/dorvik/kftp_client_disconnection_observer.hpp"
#include "kelvo/dorvik/kftp_connector.hpp"
#include "kelvo/dorvik/rndis_adapter_source.hpp"
#include "kelvo/dorvik/service_discovery.hpp"

namespace kelvo {
namespace core {
class connection;
}

namespace dorvik {

// The driver of the network devices: browses DNS-SD for their kftp service,
// connects to the IPv6 addresses of each instance, identifies the device
// and publishes the link; withdraws it when the service goes, the link's
// streams fail, the device's USB adapter is unplugged or the driver stops.
// A second thread watches for the adapters and restarts the browse when
// one arrives. Only instances announced on the network interface of such an
// adapter are connected to.
//
// Threads: the engine thread (start, stop), the browser thread (browsing,
// resolving, connecting, service loss), the matcher thread (adapters) and
// the links' own threads (kftp_disconnected). A published link that fails
// restarts the browse, so that a device still announced is connected to
// and published again. map_mutex_ guards the
// clients, serials and adapter interfaces; it is never held while a link is
// made or identified, and only posts to the engine are made under it.
class sd_driver : public core::driver, public kftp_client_observer::kftp_client_disconnection_observer {
public:
    struct backends {
        std::unique_ptr<service_discovery> discovery;
        std::unique_ptr<rndis_adapter_source> adapters;
        std::unique_ptr<kftp_connector> connector;
    };

    struct timing {
        // The pause after an instance is found, before it is resolved.
        std::chrono::milliseconds resolve_pause{2000};
        std::chrono::milliseconds resolve_limit{30000};
    };

    // The platform's DNS-SD, device manager and TCP links.
    static backends platform_backends();

    // The system's backends, publishing to the engine.
    sd_driver();
    sd_driver(backends parts, core::engine_port& engine, timing waits);
    ~sd_driver() override;

    sd_driver(sd_driver const&) = delete;
    sd_driver& operator=(sd_driver const&) = delete;

    void start() override;
    // The network driver keeps running while the system sleeps.
    void suspend() override;
    void resume() override;
    void stop() override;

    void kftp_disconnected(kftp_client* client) override;
    // A published link reports that its streams failed (what
    // kftp_disconnected does for a kftp_client).
    void connection_failed(core::connection* link);

private:
    class browser_events;
    class matcher_events;
    // A published link: its service, and the network interface it was
    // reached on (that of the device's adapter).
    struct client_entry {
        std::string service_name;
        core::connection* link = nullptr;
        std::uint32_t interface_index = 0;
    };

    // Browser thread.
    void found(service_discovery::service const& s);
    void resolved(service_discovery::service const& s, std::vector<service_discovery::address> const& addresses);
    void try_connection(std::string const& service_name, tcp_endpoint const& endpoint, std::uint32_t interface_index);
    void lost(std::string const& service_name);
    bool pause_before_resolving();
    bool on_device_adapter(std::uint32_t interface_index) const;

    // Matcher thread.
    void adapters_matched(std::vector<rndis_adapter_source::adapter> const& adapters);
    void adapters_terminated(std::vector<std::uint64_t> const& entries);

    // Under map_mutex_: withdraws the first client for which `which` holds;
    // false when there is none.
    template <class Test>
    bool withdraw_first(Test which);
    // Under map_mutex_: withdraws the links of the adapter with this
    // serial, reached on this interface.
    void withdraw_adapter_links(std::string const& serial, std::optional<std::uint32_t> interface_index);
    void trace_clients(unsigned line, char const* function);

    backends parts_;
    core::engine_port& engine_;
    timing const waits_;
    std::unique_ptr<browser_events> browser_events_;
    std::unique_ptr<matcher_events> matcher_events_;

    std::thread browser_thread_;
    std::thread matcher_thread_;
    // The stop of the pause before resolving.
    std::mutex stop_mutex_;
    std::condition_variable stopping_changed_;
    bool stopping_ = false;
    // A browse runs and is to be restarted when it stops.
    std::atomic<bool> browsing_{false};

    mutable std::mutex map_mutex_;
    std::map<unsigned long long, client_entry> clients_;
    std::map<std::uint64_t, std::string> serials_;
    std::map<std::uint64_t, std::uint32_t> adapter_interfaces_;
};

}  // namespace dorvik
}  // namespace kelvo
