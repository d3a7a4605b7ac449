/*
 * Connects simulated devices to the real HID, CDC-ACM and network drivers by giving those drivers
 * fake platform sources. install() fills the driver factory with only the three makers and then
 * creates the engine. Each maker, when called, keeps a raw pointer to its source in the single
 * process-wide instance, where attach() and detach() reach it. plug() and plug_served() check the
 * id and record the device under a mutex, then present it through the matching source and wait for
 * the driver to hear of it. unplug() and unplug_served() drop the record and withdraw the device.
 */
#include "support/real_driver_transports.hpp"

#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/engine.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/dorvik/kftp_client_connector.hpp"
#include "kelvo/dorvik/sd_driver.hpp"
#include "kelvo/dorvik/tcp_stream_pair_linux.hpp"
#include "kelvo/usb/cdc_acm_driver.hpp"
#include "kelvo/usb/hid_driver.hpp"
#include "kelvo/usb/serial_port_linux.hpp"
#include "kelvo/usb/usb_ids.hpp"
#include "sim/cdc_acm_framing.hpp"
#include "sim/hid_sim_handle.hpp"
#include "sim/pseudo_terminal.hpp"
#include "sim/tcp_device_server.hpp"
#include "support/fake_cdc_acm_source.hpp"
#include "support/fake_hid_source.hpp"
#include "support/fake_rndis_adapter_source.hpp"
#include "support/fake_service_discovery.hpp"

namespace {

// The network devices' adapter stands on the loopback interface, where
// their servers listen.
std::uint32_t loopback_interface()
{
    // if_nametoindex gives 0 when no interface of that name exists.
    return if_nametoindex("lo");
}

}  // namespace

// One plugged device: either a simulated device on one link kind, or, with device null, a device
// that another process serves over TCP. Only the members of its kind are set.
struct real_driver_transports::plugged {
    sim::simulated_device* device = nullptr;
    sim::link_kind kind = sim::link_kind::hid;
    // Numbered from next_entry_; it is the key the sources use to plug and unplug the device.
    std::uint64_t entry = 0;
    std::string id_text;
    // HID
    std::shared_ptr<sim::hid_sim_handle> hid_handle;
    // CDC-ACM
    std::unique_ptr<sim::pseudo_terminal> tty;
    std::unique_ptr<sim::cdc_acm_framing> tty_framing;
    // Network
    std::unique_ptr<sim::tcp_device_server> server;
    // Network, served by another process: its server's port on ::1.
    std::uint16_t served_port = 0;

    // The same device: the same simulated one, or served elsewhere under the same id.
    bool is(plugged const& other) const
    {
        // Two simulated records match by device object and two served records match by id text; a
        // simulated record never matches a served one.
        return device ? device == other.device : !other.device && id_text == other.id_text;
    }

    std::string service_name() const { return "Dorvik " + id_text; }
};

real_driver_transports::real_driver_transports() = default;
// Defaulted here, where plugged is a complete type, so the records that devices_ owns can be
// destroyed.
real_driver_transports::~real_driver_transports() = default;

void real_driver_transports::install()
{
    // The static local runs the lambda once per process, however many callers there are; clearing
    // the registry first leaves only these three makers.
    static bool const installed = [] {
        auto& registry = kelvo::core::driver_factory::instance();
        registry.clear();
        registry.insert(&make_hid_driver);
        registry.insert(&make_cdc_acm_driver);
        registry.insert(&make_network_driver);
        // The engine is created only after the registry holds just these makers.
        kelvo::core::engine::instance();
        return true;
    }();
    (void)installed;
}

// Lives as long as the process: the engine's drivers keep its sources.
real_driver_transports& real_driver_transports::instance()
{
    // Allocated once and never deleted, so it is never destroyed at exit.
    static auto* const the_instance = new real_driver_transports;
    return *the_instance;
}

kelvo::core::driver* real_driver_transports::make_hid_driver()
{
    auto source = std::make_unique<fake_hid_source>();
    // The driver takes ownership of the source, and only a raw pointer stays here; a second call
    // of the maker would move the pointer to the newest source.
    instance().hid_ = source.get();
    return new kelvo::usb::hid_driver(std::move(source), kelvo::core::engine_port::engine());
}

kelvo::core::driver* real_driver_transports::make_cdc_acm_driver()
{
    auto source = std::make_unique<fake_cdc_acm_source>();
    instance().cdc_acm_ = source.get();
    return new kelvo::usb::cdc_acm_driver(std::move(source), std::make_unique<kelvo::usb::serial_port_linux>(),
                                          kelvo::core::engine_port::engine(), std::chrono::milliseconds(0),
                                          device_wait);
}

kelvo::core::driver* real_driver_transports::make_network_driver()
{
    kelvo::dorvik::sd_driver::backends parts;
    auto discovery = std::make_unique<fake_service_discovery>();
    instance().discovery_ = discovery.get();
    parts.discovery = std::move(discovery);
    auto adapters = std::make_unique<fake_rndis_adapter_source>();
    instance().adapters_ = adapters.get();
    parts.adapters = std::move(adapters);
    // Each endpoint gets its own Linux TCP stream pair.
    parts.connector = std::make_unique<kelvo::dorvik::kftp_client_connector>([](kelvo::dorvik::tcp_endpoint const& e) {
        return std::make_unique<kelvo::dorvik::tcp_stream_pair_linux>(e);
    });
    return new kelvo::dorvik::sd_driver(std::move(parts), kelvo::core::engine_port::engine(),
                                        kelvo::dorvik::sd_driver::timing{std::chrono::milliseconds(0), device_wait});
}

unsigned long long real_driver_transports::plug(sim::simulated_device& device, sim::link_kind kind)
{
    auto p = std::make_unique<plugged>();
    p->device = &device;
    p->kind = kind;
    p->id_text = device.device_id();
    return add(std::move(p));
}

unsigned long long real_driver_transports::plug_served(std::string const& id_text, std::uint16_t port)
{
    auto p = std::make_unique<plugged>();
    p->kind = sim::link_kind::tcp;
    p->id_text = id_text;
    p->served_port = port;
    return add(std::move(p));
}

unsigned long long real_driver_transports::add(std::unique_ptr<plugged> p)
{
    // The id must be exactly eight hex digits, such as "0a1B2c3D"; it is checked before any lock
    // is taken or any state changes, so a bad id leaves nothing behind.
    if (p->id_text.size() != 8 || p->id_text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        throw std::invalid_argument("a simulated device needs a deviceID of eight hexadecimal digits");
    plugged* added = p.get();
    {
        std::lock_guard<std::mutex> held(mutex_);
        // Duplicates are found with is(): the same simulated object again, or a served id that is
        // already served.
        bool const known = std::any_of(devices_.begin(), devices_.end(),
                                       [&](auto const& each) { return each->is(*added); });
        if (known)
            throw std::invalid_argument("the simulated device " + added->id_text + " is plugged in already");
        // Entries start at 1 and are never reused within the process.
        p->entry = ++next_entry_;
        devices_.push_back(std::move(p));
    }
    // attach(), which waits for the driver to report, runs after the lock is released.
    attach(*added);
    // The result is the id read as hexadecimal: "0000001f" gives 31, and eight digits always fit.
    return std::stoull(added->id_text, nullptr, 16);
}

void real_driver_transports::unplug(sim::simulated_device& device)
{
    remove_where([&](plugged const& each) { return each.device == &device; });
}

void real_driver_transports::unplug_served(std::string const& id_text)
{
    // Only a served record matches, so a simulated device with the same id is left alone.
    remove_where([&](plugged const& each) { return each.device == nullptr && each.id_text == id_text; });
}

void real_driver_transports::remove_where(std::function<bool(plugged const&)> const& matches)
{
    // The record is moved out under the lock and detached after it, so the mutex is never held
    // while detaching; a device that is not found is ignored.
    std::unique_ptr<plugged> taken;
    {
        std::lock_guard<std::mutex> held(mutex_);
        auto const found = std::find_if(devices_.begin(), devices_.end(),
                                        [&](auto const& each) { return matches(*each); });
        if (found == devices_.end())
            return;
        taken = std::move(*found);
        devices_.erase(found);
    }
    detach(*taken);
}

void real_driver_transports::attach(plugged& p)
{
    bool heard = false;
    switch (p.kind) {
    case sim::link_kind::hid:
        // The handle is shared with the HID source, and detach() later calls unplug() on it.
        p.hid_handle = std::make_shared<sim::hid_sim_handle>(p.id_text, *p.device);
        hid_->plug(p.entry, p.hid_handle);
        heard = hid_->wait_until_reported();
        break;
    case sim::link_kind::cdc_acm: {
        p.tty = std::make_unique<sim::pseudo_terminal>();
        // The framing takes the pseudo-terminal's master side and answers as the device, while the
        // driver is given the slave path as the node's device file.
        p.tty_framing = std::make_unique<sim::cdc_acm_framing>(*p.device, p.tty->take_master());
        kelvo::usb::usb_node node;
        node.entry = p.entry;
        node.devnode = p.tty->slave_path();
        // The node describes the maker's CDC-ACM device and uses the id as its serial.
        node.vendor_id = kelvo::usb::maker_vendor_id;
        node.product_id = kelvo::usb::cdc_acm_product_id;
        node.serial = p.id_text;
        heard = cdc_acm_->appear(node);
        break;
    }
    case sim::link_kind::tcp: {
        if (p.device) {
            sim::tcp_device_options options;
            options.lifetime = std::chrono::hours(24);
            p.server = std::make_unique<sim::tcp_device_server>(*p.device, options);
        }
        // A served device has no server here, so it uses the port given to plug_served().
        std::uint16_t const port = p.server ? p.server->port() : p.served_port;
        // The device's USB network adapter comes first, then its service.
        auto const lo = loopback_interface();
        // Because of &&, the service is announced only after the adapter was heard; it is
        // announced as ::1 over IPv6 on the loopback index.
        heard = adapters_->plug({p.entry, p.id_text, lo}) &&
                discovery_->announce({p.service_name(), lo}, {{AF_INET6, "::1", port, lo}});
        break;
    }
    }
    // Each kind that is not heard in time throws and names the id.
    if (!heard)
        throw std::runtime_error("the driver did not hear of the simulated device " + p.id_text + " in time");
}

void real_driver_transports::detach(plugged& p)
{
    switch (p.kind) {
    case sim::link_kind::hid:
        // The handle is unplugged before the source reports the removal, and the wait lets the
        // driver take notice before unplug() returns.
        p.hid_handle->unplug();
        hid_->unplug(p.entry);
        hid_->wait_until_reported();
        break;
    case sim::link_kind::cdc_acm:
        // The framing is disconnected before the node disappears.
        p.tty_framing->disconnect();
        cdc_acm_->disappear(p.entry);
        break;
    case sim::link_kind::tcp:
        if (p.server)
            p.server->stop();
        // The service is withdrawn before the adapter, which is the reverse of the order in
        // attach().
        discovery_->remove({p.service_name(), loopback_interface()});
        adapters_->unplug(p.entry);
        break;
    }
}
