/*
 * Runs the network driver on several threads: a browser thread drives DNS-SD through
 * browser_events, a matcher thread follows the devices' RNDIS adapters through matcher_events, and
 * each published link reports its own failure. A found service is paused on, then resolved. Its
 * addresses are narrowed to IPv6 addresses on a known adapter interface and connected to, and the
 * link is recorded in clients_ and handed to the engine. Withdrawals come from service loss, link
 * failure, adapter removal and stop(), all through the client map under map_mutex_. Adapter
 * arrivals and link failures call stop_browsing(), and browsing_stopped() browses again while
 * browsing_ is set.
 */
#include "kelvo/dorvik/sd_driver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <exception>

#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/driver_registerer.hpp"
#include "kelvo/core/start_thread.hpp"
#include "kelvo/dorvik/kftp_client.hpp"
#include "kelvo/dorvik/kftp_client_connector.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace dorvik {
namespace {

char const source[] = "src/kelvo/dorvik/sd_driver";

// Registers the driver's constructor with the driver factory during static initialization of this
// file; the comma expression lets that call initialize a namespace-scope value.
bool const registered =
    (core::driver_factory::instance().insert(&core::driver_registerer<sd_driver>::constructor), true);

// True only for text that parses as an IPv6 address in fe80::/10: "fe80::1" gives true, while
// "2001:db8::1" and any IPv4 text give false.
bool link_local(std::string const& text)
{
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1 && IN6_IS_ADDR_LINKLOCAL(&address);
}

}  // namespace

// Forwards the browser thread's DNS-SD reports to the driver. A failed resolution is only traced,
// so that instance is resolved again only when it is found again.
class sd_driver::browser_events : public service_discovery::events {
public:
    explicit browser_events(sd_driver& driver) : driver_(driver) {}

    void found(service_discovery::service const& s) override { driver_.found(s); }
    void resolved(service_discovery::service const& s,
                  std::vector<service_discovery::address> const& addresses) override
    {
        driver_.resolved(s, addresses);
    }
    void not_resolved(service_discovery::service const&) override
    {
        tracef(source, __LINE__, "virtual void kelvo::dorvik::sd_driver::browser_events::not_resolved(const kelvo::dorvik::service_discovery::service &)", "not resolved");
    }
    void removed(service_discovery::service const& s) override { driver_.lost(s.name); }
    void browsing_stopped() override
    {
        // Turns each stop_browsing() into a restart. stop() clears browsing_ first, so a browse
        // that ends once stopping has begun stays ended.
        if (driver_.browsing_)
            driver_.parts_.discovery->browse();
    }

private:
    sd_driver& driver_;
};

class sd_driver::matcher_events : public rndis_adapter_source::events {
public:
    explicit matcher_events(sd_driver& driver) : driver_(driver) {}

    void matched(std::vector<rndis_adapter_source::adapter> const& adapters) override
    {
        driver_.adapters_matched(adapters);
    }
    void terminated(std::vector<std::uint64_t> const& entries) override { driver_.adapters_terminated(entries); }

private:
    sd_driver& driver_;
};

sd_driver::backends sd_driver::platform_backends()
{
    backends parts;
    parts.discovery = platform_service_discovery();
    parts.adapters = platform_rndis_adapter_source();
    parts.connector = std::make_unique<kftp_client_connector>(&platform_tcp_stream_pair);
    return parts;
}

// Delegates with the platform backends, the engine's own port and the default pause and resolve
// limit.
sd_driver::sd_driver() : sd_driver(platform_backends(), core::engine_port::engine(), timing{}) {}

sd_driver::sd_driver(backends parts, core::engine_port& engine, timing waits)
    : parts_(std::move(parts)),
      engine_(engine),
      waits_(waits),
      browser_events_(std::make_unique<browser_events>(*this)),
      matcher_events_(std::make_unique<matcher_events>(*this))
{
}

// The engine stops its drivers before deleting them; a driver made and
// dropped elsewhere must not leave its threads behind.
sd_driver::~sd_driver()
{
    if (browser_thread_.joinable() || matcher_thread_.joinable())
        stop();
}

void sd_driver::start()
{
    {
        std::lock_guard<std::mutex> lock(stop_mutex_);
        // Cleared under stop_mutex_, so that a start after stop() does not make every pause before
        // resolving end at once.
        stopping_ = false;
    }
    browser_thread_ = core::start_thread([this](std::function<void()> const& ready) {
        // The ready callback runs once the browse has begun, and only from then does browsing_
        // allow restarts.
        parts_.discovery->run(*browser_events_, [&] {
            browsing_ = true;
            ready();
        });
    });
    matcher_thread_ = core::start_thread(
        [this](std::function<void()> const& ready) { parts_.adapters->run(*matcher_events_, ready); });
}

void sd_driver::suspend() {}

void sd_driver::resume() {}

void sd_driver::stop()
{
    // Cleared first, so that neither browsing_stopped() nor a failing link restarts the browse
    // while the threads are being stopped.
    browsing_ = false;
    {
        std::lock_guard<std::mutex> lock(stop_mutex_);
        stopping_ = true;
        // Wakes a browser thread waiting in pause_before_resolving(). It then skips the resolve,
        // so run() can return and the join below does not wait out the pause.
        stopping_changed_.notify_all();
    }
    if (browser_thread_.joinable()) {
        parts_.discovery->stop();
        browser_thread_.join();
    }
    if (matcher_thread_.joinable()) {
        parts_.adapters->stop();
        matcher_thread_.join();
    }
    // Both threads are joined, so no new link can be added now. A later connection_failed() for a
    // link withdrawn here finds nothing.
    std::lock_guard<std::mutex> lock(map_mutex_);
    for (auto const& client : clients_)
        engine_.withdraw(client.first, client.second.link);
    clients_.clear();
}

void sd_driver::kftp_disconnected(kftp_client* client)
{
    connection_failed(client);
}

void sd_driver::connection_failed(core::connection* link)
{
    char const function[] = "virtual void kelvo::dorvik::sd_driver::kftp_disconnected(kelvo::dorvik::kftp_client *)";
    trace_clients(__LINE__, function);
    bool withdrawn;
    {
        std::lock_guard<std::mutex> lock(map_mutex_);
        // Matches by link pointer. A link already withdrawn by lost(), an adapter removal or
        // stop() is not found, and then the browse is not restarted.
        withdrawn = withdraw_first([link](client_entry const& entry) { return entry.link == link; });
    }
    // The device may well be there still, its link given up: browsing
    // anew finds its service again.
    if (withdrawn && browsing_) {
        tracef(source, __LINE__, function, "restarting browser");
        parts_.discovery->stop_browsing();
    }
}

void sd_driver::found(service_discovery::service const& s)
{
    tracef(source, __LINE__, "void kelvo::dorvik::sd_driver::found(const kelvo::dorvik::service_discovery::service &)",
           "service found: %s", s.name.c_str());
    // Runs on the browser thread, so the pause (2000 ms by default) holds back its other reports
    // too; the resolve then gets resolve_limit, 30000 ms by default.
    if (pause_before_resolving())
        parts_.discovery->resolve(s, waits_.resolve_limit);
}

// False when the driver stops meanwhile.
bool sd_driver::pause_before_resolving()
{
    std::unique_lock<std::mutex> lock(stop_mutex_);
    // wait_for with a predicate returns the predicate's value. It is true when stopping_ is
    // already set or becomes set within resolve_pause, so the result is false exactly then.
    return !stopping_changed_.wait_for(lock, waits_.resolve_pause, [this] { return stopping_; });
}

void sd_driver::resolved(service_discovery::service const& s,
                         std::vector<service_discovery::address> const& addresses)
{
    char const function[] = "void kelvo::dorvik::sd_driver::resolved(const kelvo::dorvik::service_discovery::service &, const std::vector<kelvo::dorvik::service_discovery::address> &)";
    tracef(source, __LINE__, function, "Device has addresses count: %d", int(addresses.size()));
    for (auto const& address : addresses) {
        // Only IPv6 addresses are tried. try_connection turns away a further address once the
        // service has a published link.
        if (address.family != AF_INET6)
            continue;
        tracef(source, __LINE__, function, "found ipv6 address try connection");
        // Any host may announce the service: only a device's own adapter
        // leads to a device.
        if (!on_device_adapter(address.interface_index)) {
            tracef(source, __LINE__, function, "Service %s is not on a device adapter, ignored.", s.name.c_str());
            continue;
        }
        // The interface becomes the scope id only for a link-local address; any other address gets
        // 0.
        tcp_endpoint endpoint{address.text, address.port, link_local(address.text) ? address.interface_index : 0};
        try_connection(s.name, endpoint, address.interface_index);
    }
}

bool sd_driver::on_device_adapter(std::uint32_t interface_index) const
{
    std::lock_guard<std::mutex> lock(map_mutex_);
    // Scans the interface indexes of the adapters known now. It takes map_mutex_ itself, because
    // resolved() calls it unlocked.
    return std::any_of(adapter_interfaces_.begin(), adapter_interfaces_.end(),
                       [&](auto const& adapter) { return adapter.second == interface_index; });
}

void sd_driver::try_connection(std::string const& service_name, tcp_endpoint const& endpoint,
                               std::uint32_t interface_index)
{
    char const function[] = "void kelvo::dorvik::sd_driver::try_connection(const std::string &, "
                            "const kelvo::dorvik::tcp_endpoint &, std::uint32_t)";
    {
        std::lock_guard<std::mutex> lock(map_mutex_);
        // A service name that already has a published link is not connected again. The lock is let
        // go after this check because connecting and identifying are done without it.
        bool const known = std::any_of(clients_.begin(), clients_.end(),
                                       [&](auto const& client) { return client.second.service_name == service_name; });
        if (known) {
            tracef(source, __LINE__, function, "Warning same device appeared twice!!, disposed adding");
            return;
        }
    }
    try {
        kftp_connector::link made = parts_.connector->connect(endpoint, *this, engine_);
        // A connector that made no connection leaves nothing to record or publish.
        if (!made.connection)
            return;
        // Published under the lock, so that a withdrawal of this link
        // (its streams failing at once) can only be posted after it.
        std::lock_guard<std::mutex> lock(map_mutex_);
        // The driver keeps only the raw pointer, keyed by device id; release() then passes the
        // link to the engine through publish().
        clients_.emplace(made.device_id, client_entry{service_name, made.connection.get(), interface_index});
        engine_.publish(made.device_id, made.connection.release(), 0);
    } catch (std::exception const& e) {
        // Nothing was recorded, so the service is next tried when it is found again.
        tracef(source, __LINE__, function, "Failed to create connection due to exception: %s", e.what());
    }
}

void sd_driver::lost(std::string const& service_name)
{
    trace_clients(__LINE__, "void kelvo::dorvik::sd_driver::lost(const std::string &)");
    std::lock_guard<std::mutex> lock(map_mutex_);
    // Withdraws at most one link: the lowest device id whose service has this name. An unknown
    // name changes nothing.
    withdraw_first([&](client_entry const& entry) { return entry.service_name == service_name; });
}

void sd_driver::adapters_matched(std::vector<rndis_adapter_source::adapter> const& adapters)
{
    char const function[] = "void kelvo::dorvik::sd_driver::adapters_matched(const std::vector<kelvo::dorvik::rndis_adapter_source::adapter> &)";
    // Services announced on the new adapter's interface before it was known were ignored, and
    // restarting the browse reports them again. Before the browse begins, browsing_ is false and
    // there is nothing to restart.
    if (browsing_) {
        tracef(source, __LINE__, function, "restarting browser");
        parts_.discovery->stop_browsing();
    }
    std::lock_guard<std::mutex> lock(map_mutex_);
    for (auto const& adapter : adapters) {
        // Keyed by the adapter's entry. The interface is recorded for every adapter, the serial
        // only when the device has one.
        adapter_interfaces_[adapter.entry] = adapter.interface_index;
        if (!adapter.serial)
            continue;
        serials_[adapter.entry] = *adapter.serial;
        tracef(source, __LINE__, function, "serial: %s", adapter.serial->c_str());
    }
}

void sd_driver::adapters_terminated(std::vector<std::uint64_t> const& entries)
{
    std::lock_guard<std::mutex> lock(map_mutex_);
    for (std::uint64_t entry : entries) {
        // The interface is taken before its record is erased, so withdraw_adapter_links can still
        // match links by it.
        std::optional<std::uint32_t> interface_index;
        if (auto const adapter = adapter_interfaces_.find(entry); adapter != adapter_interfaces_.end()) {
            interface_index = adapter->second;
            adapter_interfaces_.erase(adapter);
        }
        auto const serial = serials_.find(entry);
        // An adapter reported without a serial has no serials_ record. Only its interface is
        // forgotten, and its links are not withdrawn here.
        if (serial == serials_.end())
            continue;
        tracef(source, __LINE__, "void kelvo::dorvik::sd_driver::adapters_terminated(const std::vector<std::uint64_t> &)", "clients: %i",
               int(clients_.size()));
        withdraw_adapter_links(serial->second, interface_index);
        serials_.erase(serial);
    }
}

// The links whose service names hold the serial; an empty serial, which
// every name holds, names none: then the links reached on the adapter's
// interface are its links.
void sd_driver::withdraw_adapter_links(std::string const& serial, std::optional<std::uint32_t> interface_index)
{
    // Example: serial "A1B2" matches a link whose service is named "dev-A1B2". With no serial text
    // and interface 3, it matches each link reached on interface 3; with no interface known, it
    // matches none.
    auto const of_adapter = [&](client_entry const& client) {
        if (!serial.empty())
            return client.service_name.find(serial) != std::string::npos;
        return interface_index && client.interface_index == *interface_index;
    };
    for (auto client = clients_.begin(); client != clients_.end();) {
        if (!of_adapter(client->second)) {
            ++client;
            continue;
        }
        engine_.withdraw(client->first, client->second.link);
        // erase returns the next iterator, so the loop goes on past the erased node.
        client = clients_.erase(client);
    }
}

template <class Test>
bool sd_driver::withdraw_first(Test which)
{
    // std::map iterates in ascending device id, so "first" is the lowest matching id.
    auto const client = std::find_if(clients_.begin(), clients_.end(),
                                     [&](auto const& each) { return which(each.second); });
    if (client == clients_.end())
        return false;
    engine_.withdraw(client->first, client->second.link);
    clients_.erase(client);
    return true;
}

void sd_driver::trace_clients(unsigned line, char const* function)
{
    std::size_t count;
    {
        // Only the count is read under the lock; the trace is written after the lock is released.
        std::lock_guard<std::mutex> lock(map_mutex_);
        count = clients_.size();
    }
    tracef(source, line, function, "clients: %i", int(count));
}

}  // namespace dorvik
}  // namespace kelvo
