#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "kelvo/usb/hid_handle.hpp"

namespace kelvo {
namespace usb {

// What a device source reports to its driver.
class hid_device_events {
public:
    virtual ~hid_device_events();

    // A matching HID interface is present; `entry` identifies it until it
    // disappears.
    virtual void appeared(std::uint64_t entry, std::shared_ptr<hid_handle> const& handle) = 0;
    virtual void disappeared(std::uint64_t entry) = 0;
};

// Finds the training computers attached as USB HID devices (the maker's
// vendor id, HID product id 8) and watches for arrivals and removals.
class hid_device_source {
public:
    virtual ~hid_device_source();

    // Runs on the driver's thread: reports every matching device present
    // now, calls `ready`, then reports arrivals and removals as they come
    // until stop(). A source that cannot watch anything calls `ready` and
    // just waits for stop(). Every report runs on the calling thread.
    virtual void run(hid_device_events& events, std::function<void()> const& ready) = 0;
    // From another thread, while run() runs: makes it return soon.
    virtual void stop() = 0;
};

// The platform's source (udev and hidraw on Linux), matching the maker's HID
// training computers.
std::unique_ptr<hid_device_source> platform_hid_device_source();

}  // namespace usb
}  // namespace kelvo
