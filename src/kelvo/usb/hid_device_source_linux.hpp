#pragma once
#include <cstdint>

#include "kelvo/usb/hid_device_source.hpp"

struct udev;
struct udev_device;
struct udev_monitor;

namespace kelvo {
namespace usb {

// Finds hidraw devices whose USB device has the given vendor and product
// ids through libudev: enumerates those present, then follows the udev
// monitor's arrivals and removals. Entries are the device numbers of the
// hidraw nodes. Without udev it watches nothing and says so once.
class hid_device_source_linux : public hid_device_source {
public:
    hid_device_source_linux(std::uint16_t vendor_id, std::uint16_t product_id);
    ~hid_device_source_linux() override;

    hid_device_source_linux(hid_device_source_linux const&) = delete;
    hid_device_source_linux& operator=(hid_device_source_linux const&) = delete;

    void run(hid_device_events& events, std::function<void()> const& ready) override;
    void stop() override;

private:
    void enumerate(udev* context, hid_device_events& events);
    void report_if_matching(udev_device* device, hid_device_events& events);
    void follow(int monitor_fd, udev_monitor* monitor, hid_device_events& events);
    void drain_wake_pipe();
    void trace_unavailable(char const* what);

    std::uint16_t vendor_id_;
    std::uint16_t product_id_;
    int wake_[2] = {-1, -1};
    bool unavailable_traced_ = false;
};

}  // namespace usb
}  // namespace kelvo
