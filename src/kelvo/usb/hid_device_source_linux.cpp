/*
 * Connects the udev watch to `hid_device_events`. run() gives the watch two callbacks: one that
 * keeps only nodes with the configured vendor and product ids and wraps each in a
 * `hidraw_handle_linux`, and one that passes removals through unchanged. stop() forwards to the
 * watch.
 */
#include "kelvo/usb/hid_device_source_linux.hpp"

#include <memory>

#include "kelvo/usb/hid_driver.hpp"
#include "kelvo/usb/hidraw_handle_linux.hpp"
#include "kelvo/usb/usb_ids.hpp"

namespace kelvo {
namespace usb {

hid_device_source_linux::hid_device_source_linux(std::uint16_t vendor_id, std::uint16_t product_id)
    : vendor_id_(vendor_id), product_id_(product_id), watch_("hidraw", "USB HID training computers")
{
}

void hid_device_source_linux::run(hid_device_events& events, std::function<void()> const& ready)
{
    watch_.run(
        [&](usb_node const& node) {
            // A node without a device path has nothing to open, so it is skipped along with
            // devices that have other ids.
            if (node.devnode.empty() || node.vendor_id != vendor_id_ || node.product_id != product_id_)
                return;
            events.appeared(node.entry, std::make_shared<hidraw_handle_linux>(node.devnode, node.serial));
        },
        [&](std::uint64_t entry) { events.disappeared(entry); }, ready);
}

void hid_device_source_linux::stop()
{
    watch_.stop();
}

std::unique_ptr<hid_device_source> platform_hid_device_source()
{
    return std::make_unique<hid_device_source_linux>(maker_vendor_id, hid_product_id);
}

}  // namespace usb
}  // namespace kelvo
