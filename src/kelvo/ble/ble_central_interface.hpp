#pragma once
#include <set>
#include <string>

#include "kelvo/ble/ble_monitor_interface.hpp"

namespace kelvo {
namespace core {
class driver;
}

namespace ble {

// The exported access point to a BLE central driver. Nothing registers such
// a driver today. It has no lock: callers serialise their calls.
class ble_central_interface {
public:
    static ble_central_interface& instance();

    virtual ~ble_central_interface();

    void attach_listener(ble_monitor_interface* monitor);
    void detach_listener(ble_monitor_interface* monitor);
    std::set<ble_monitor_interface*> const& monitors() const;

    // Stores the driver and tells every monitor whether one is present.
    void set_driver(core::driver* driver);

    void connect_device(std::string const& address);
    void disconnect_device(std::string const& address);

private:
    ble_central_interface() = default;
    ble_central_interface(ble_central_interface const&) = delete;
    ble_central_interface& operator=(ble_central_interface const&) = delete;

    std::set<ble_monitor_interface*> monitors_;
    core::driver* driver_ = nullptr;
};

}  // namespace ble
}  // namespace kelvo
