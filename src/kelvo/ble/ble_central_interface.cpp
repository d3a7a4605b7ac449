/*
 * Keeps the single BLE central access point: a set of monitors and an optional driver pointer.
 * set_driver tells every monitor whether a driver is now present; connect and disconnect requests
 * are forwarded to the driver when one is set and only traced otherwise.
 */
#include "kelvo/ble/ble_central_interface.hpp"

#include "kelvo/core/driver.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace ble {

namespace {
char const source[] = "src/kelvo/ble/ble_central_interface";
}

ble_central_interface& ble_central_interface::instance()
{
    // Function-local static: made on first call, one per process.
    static ble_central_interface access_point;
    return access_point;
}

ble_central_interface::~ble_central_interface() = default;

void ble_central_interface::attach_listener(ble_monitor_interface* monitor)
{
    // A std::set, so attaching the same monitor twice keeps one entry and each notification
    // reaches it once.
    monitors_.insert(monitor);
}

void ble_central_interface::detach_listener(ble_monitor_interface* monitor)
{
    monitors_.erase(monitor);
}

std::set<ble_monitor_interface*> const& ble_central_interface::monitors() const
{
    return monitors_;
}

void ble_central_interface::set_driver(core::driver* driver)
{
    driver_ = driver;
    // Every monitor is told on each call, even when the driver is unchanged; a null driver counts
    // as absent.
    for (ble_monitor_interface* monitor : monitors_) {
        if (driver_)
            monitor->driver_present();
        else
            monitor->driver_absent();
    }
}

void ble_central_interface::connect_device(std::string const& address)
{
    // Without a driver the request is dropped after a trace line; the caller gets no error.
    if (!driver_) {
        tracef(source, __LINE__, "void kelvo::ble::ble_central_interface::connect_device(const std::string &)",
               "driver not present");
        return;
    }
    driver_->connect_device(address);
}

void ble_central_interface::disconnect_device(std::string const& address)
{
    if (!driver_) {
        tracef(source, __LINE__, "void kelvo::ble::ble_central_interface::disconnect_device(const std::string &)",
               "driver not present");
        return;
    }
    driver_->disconnect_device(address);
}

}  // namespace ble
}  // namespace kelvo
