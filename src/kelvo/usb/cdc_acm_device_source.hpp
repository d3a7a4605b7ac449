#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "kelvo/usb/usb_node.hpp"

namespace kelvo {
namespace usb {

// What a tty source reports to the CDC-ACM driver.
class cdc_acm_device_events {
public:
    virtual ~cdc_acm_device_events();

    // A tty of a USB device is present; its entry names it until it
    // disappears.
    virtual void appeared(usb_node const& tty) = 0;
    virtual void disappeared(std::uint64_t entry) = 0;
};

// Finds the ttys of USB devices and watches for arrivals and removals; the
// driver picks the training computers among them.
class cdc_acm_device_source {
public:
    virtual ~cdc_acm_device_source();

    // Runs on the driver's thread: reports every tty present now, calls
    // `ready`, then reports arrivals and removals as they come until
    // stop(). A source that cannot watch anything calls `ready` and waits
    // for stop(). Every report runs on the calling thread.
    virtual void run(cdc_acm_device_events& events, std::function<void()> const& ready) = 0;
    // From another thread, while run() runs: makes it return soon.
    virtual void stop() = 0;
};

// The platform's source of ttys (udev on Linux).
std::unique_ptr<cdc_acm_device_source> platform_cdc_acm_device_source();

}  // namespace usb
}  // namespace kelvo
