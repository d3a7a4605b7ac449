/*
 * Registers `hid_driver` with the driver factory during static initialisation. start() runs the
 * device source on the driver's own thread. Each arrival becomes a `hid_device` record keyed by
 * its entry; arrivals that share a serial-derived id get only one published `hid_connection`.
 * stop() ends and joins that thread before it withdraws the connections that are left and clears
 * both maps.
 */
#include "kelvo/usb/hid_driver.hpp"

#include <tuple>
#include <utility>

#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/driver_registerer.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/core/start_thread.hpp"
#include "kelvo/trace.hpp"
#include "kelvo/usb/hid_connection.hpp"
#include "kelvo/usb/serial_device_id.hpp"

namespace kelvo {
namespace usb {
namespace {

// The comma expression exists so that the insertion runs as part of initialising a namespace-scope
// object; the bool's value is never used.
bool const registered =
    (core::driver_factory::instance().insert(&core::driver_registerer<hid_driver>::constructor), true);

}  // namespace

hid_driver::hid_driver() : hid_driver(platform_hid_device_source(), core::engine_port::engine()) {}

hid_driver::hid_driver(std::unique_ptr<hid_device_source> source, core::engine_port& engine, timespan report_wait)
    : source_(std::move(source)), engine_(engine), report_wait_(report_wait)
{
}

hid_driver::~hid_driver() = default;

void hid_driver::start()
{
    thread_ = core::start_thread([this](std::function<void()> const& ready) { main(ready); });
}

void hid_driver::main(std::function<void()> const& ready)
{
    // The source calls this only after it has reported every device already present, so `devices_`
    // is complete when it is checked. `absence_traced_` limits the trace to a single one.
    source_->run(*this, [this, &ready] {
        if (devices_.empty() && !absence_traced_) {
            absence_traced_ = true;
            tracef("src/kelvo/usb/hid_driver", __LINE__, "void kelvo::usb::hid_driver::main()", "%s",
                   "No USB HID training computer attached.");
        }
        ready();
    });
}

void hid_driver::stop()
{
    if (thread_.joinable()) {
        source_->stop();
        thread_.join();
    }
    for (auto const& [id, connection] : connections_)
        engine_.withdraw(id, connection);
    connections_.clear();
    devices_.clear();
}

void hid_driver::appeared(std::uint64_t entry, std::shared_ptr<hid_handle> const& handle)
{
    if (devices_.count(entry) != 0)
        return;
    hid_device record(handle, report_wait_);
    // Without a serial there is no id to publish under, so the device is not recorded at all.
    if (record.serial().empty())
        return;
    devices_.emplace(std::piecewise_construct, std::forward_as_tuple(entry), std::forward_as_tuple(record));
    unsigned long long const id = serial_device_id(record.serial());
    // A second entry with the same serial is still recorded, but it reuses the existing
    // connection. The removal of either entry withdraws that connection.
    if (connections_.count(id) != 0)
        return;
    auto* connection = new hid_connection(record, engine_);
    connections_[id] = connection;
    engine_.publish(id, connection, 0);
}

void hid_driver::disappeared(std::uint64_t entry)
{
    auto const found = devices_.find(entry);
    if (found == devices_.end())
        return;
    unsigned long long const id = serial_device_id(found->second.serial());
    auto const connection = connections_.find(id);
    if (connection != connections_.end()) {
        connection->second->stop();
        engine_.withdraw(id, connection->second);
        connections_.erase(connection);
    }
    devices_.erase(found);
}

}  // namespace usb
}  // namespace kelvo
