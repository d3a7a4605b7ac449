#pragma once
#include <cstdint>

#include "kelvo/usb/hid_device_source.hpp"
#include "kelvo/usb/udev_usb_watch_linux.hpp"

namespace kelvo {
namespace usb {

// Finds hidraw devices whose USB device has the given vendor and product
// ids through libudev: enumerates those present, then follows the udev
// monitor's arrivals and removals. Entries are the device numbers of the
// hidraw nodes. Without udev it watches nothing and says so once.
class hid_device_source_linux : public hid_device_source {
public:
    hid_device_source_linux(std::uint16_t vendor_id, std::uint16_t product_id);

    void run(hid_device_events& events, std::function<void()> const& ready) override;
    void stop() override;

private:
    std::uint16_t vendor_id_;
    std::uint16_t product_id_;
    udev_usb_watch_linux watch_;
};

}  // namespace usb
}  // namespace kelvo
