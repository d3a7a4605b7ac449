#pragma once

namespace kelvo {
namespace ble {

// Told whether a BLE driver is available to the central access point.
// Monitors are held by address only; there is no virtual destructor.
class ble_monitor_interface {
public:
    virtual void driver_present() = 0;
    virtual void driver_absent() = 0;

protected:
    ~ble_monitor_interface() = default;
};

}  // namespace ble
}  // namespace kelvo
