/*
 * Publishes simulated devices to an engine_port, each as a real link. devices_ holds each plugged
 * device with its kind, numeric id and current link, which is null while unpublished. plug and
 * unplug change that list; start and stop set running_ and publish or withdraw every entry;
 * kftp_disconnected withdraws the link of a client that dropped. publish builds a link outside the
 * mutex and stores it only if, with the mutex taken again, the driver still runs and the device
 * still has no link. A static pointer records the most recently constructed driver.
 */
#include "sim/sim_driver.hpp"

#include <algorithm>
#include <stdexcept>

#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/driver_registerer.hpp"
#include "kelvo/core/engine.hpp"
#include "kelvo/usb/hid_connection.hpp"
#include "kelvo/usb/serial_device_id.hpp"
#include "sim/cdc_acm_sim_connection.hpp"
#include "sim/hid_sim_handle.hpp"
#include "sim/tcp_sim_connection.hpp"

namespace sim {
namespace {

// Set by each constructor; cleared only by the destructor of the driver it points to.
sim_driver* the_instance = nullptr;

bool is_device_id(std::string const& text)
{
    // Exactly eight hex digits in either case, e.g. "0012ABCD", which serial_device_id turns into
    // the number 0x12ABCD.
    return text.size() == 8 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

}  // namespace

sim_driver::sim_driver() : sim_driver(kelvo::core::engine_port::engine()) {}

sim_driver::sim_driver(kelvo::core::engine_port& engine) : engine_(engine)
{
    // A later driver replaces an earlier one here.
    the_instance = this;
}

sim_driver::~sim_driver()
{
    // Withdraws every published link, so the engine keeps no link from a destroyed driver.
    stop();
    if (the_instance == this)
        the_instance = nullptr;
}

sim_driver* sim_driver::instance()
{
    return the_instance;
}

void sim_driver::start()
{
    // The pointers are copied under the mutex and published after it is released, because publish
    // takes the mutex itself.
    std::vector<simulated_device*> present;
    {
        std::lock_guard<std::mutex> held(mutex_);
        running_ = true;
        for (auto const& each : devices_)
            present.push_back(each.device);
    }
    for (auto* device : present)
        publish(*device);
}

void sim_driver::stop()
{
    std::vector<plugged> taken;
    {
        std::lock_guard<std::mutex> held(mutex_);
        running_ = false;
        for (auto& each : devices_) {
            if (!each.link)
                continue;
            // The entry is copied before its link is cleared, so withdraw still has the id and the
            // link; withdraw runs after the mutex is released.
            taken.push_back(each);
            each.link = nullptr;
        }
    }
    for (auto const& each : taken)
        withdraw(each);
}

unsigned long long sim_driver::plug(simulated_device& device, link_kind kind)
{
    auto const text = device.device_id();
    // A device without a readable /DEVICE.BPB yields an empty id and is refused here, before any
    // lock is taken.
    if (!is_device_id(text))
        throw std::invalid_argument("a simulated device needs a deviceID of eight hexadecimal digits");
    bool running;
    {
        std::lock_guard<std::mutex> held(mutex_);
        if (find(device) != devices_.end())
            throw std::invalid_argument("the simulated device " + text + " is plugged in already");
        // Stored without a link; publish makes one, and only while the driver runs.
        devices_.push_back({&device, kind, kelvo::usb::serial_device_id(text), nullptr});
        running = running_;
    }
    if (running)
        publish(device);
    // Computed again from the same text, so it equals the id stored in the entry.
    return kelvo::usb::serial_device_id(text);
}

void sim_driver::unplug(simulated_device& device)
{
    plugged taken{};
    {
        std::lock_guard<std::mutex> held(mutex_);
        auto const found = find(device);
        if (found == devices_.end())
            return;
        taken = *found;
        // The entry is erased whether or not it had a link; only a published one is withdrawn.
        devices_.erase(found);
    }
    if (taken.link)
        withdraw(taken);
}

std::vector<sim_driver::plugged>::iterator sim_driver::find(simulated_device const& device)
{
    return std::find_if(devices_.begin(), devices_.end(), [&](plugged const& p) { return p.device == &device; });
}

kelvo::core::connection* sim_driver::make_link(simulated_device& device, link_kind kind)
{
    switch (kind) {
    case link_kind::hid:
        return new kelvo::usb::hid_connection(
            kelvo::usb::hid_device(std::make_shared<hid_sim_handle>(device.device_id(), device)), engine_);
    case link_kind::cdc_acm:
        return new cdc_acm_sim_connection(device, device.device_id(), engine_);
    case link_kind::tcp:
        return new tcp_sim_connection(device, *this, engine_);
    }
    throw std::invalid_argument("no such link kind");
}

// Published under the mutex, so that a withdrawal of the link (a network
// link failing at once) can only be posted after it.
void sim_driver::publish(simulated_device& device)
{
    link_kind kind;
    {
        std::lock_guard<std::mutex> held(mutex_);
        auto const found = find(device);
        if (found == devices_.end())
            return;
        kind = found->kind;
    }
    kelvo::core::connection* link = make_link(device, kind);
    std::unique_lock<std::mutex> held(mutex_);
    auto const found = find(device);
    // Between the two locks the driver may have stopped, the device may have been unplugged, or
    // another publish may have stored a link; in each case the new link is deleted unlocked and
    // nothing is published.
    if (!running_ || found == devices_.end() || found->link) {
        held.unlock();
        delete link;
        return;
    }
    found->link = link;
    engine_.publish(found->id, link, 0);
}

void sim_driver::withdraw(plugged const& taken)
{
    // A HID link ends its listener first, as the HID driver does.
    if (taken.kind == link_kind::hid)
        static_cast<kelvo::usb::hid_connection*>(taken.link)->stop();
    // The driver keeps no pointer to the link after handing it back to the engine.
    engine_.withdraw(taken.id, taken.link);
}

void sim_driver::kftp_disconnected(kelvo::dorvik::kftp_client* client)
{
    std::lock_guard<std::mutex> held(mutex_);
    for (auto& each : devices_) {
        // Matched by pointer identity with the disconnected client; the entry stays in devices_
        // with a null link, so a later start publishes it again.
        if (each.link != client)
            continue;
        // Withdrawn while the mutex is held, unlike in stop and unplug, which withdraw after
        // releasing it.
        engine_.withdraw(each.id, each.link);
        each.link = nullptr;
    }
}

void install_sim_driver()
{
    // A function-local static runs this setup once, even when threads race; later calls return at
    // once.
    static bool const installed = [] {
        auto& registry = kelvo::core::driver_factory::instance();
        // Clearing the registry leaves the sim driver as the only driver the engine will
        // construct.
        registry.clear();
        registry.insert(&kelvo::core::driver_registerer<sim_driver>::constructor);
        // The engine is built only after the registry holds the sim driver alone.
        kelvo::core::engine::instance();
        return true;
    }();
    (void)installed;
}

}  // namespace sim
