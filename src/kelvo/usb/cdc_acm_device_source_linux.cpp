/*
 * Adapts the udev watch to the tty source interface. run forwards each appearing node and each
 * removed entry to the driver's events on the calling thread, and stop passes straight through.
 * platform_cdc_acm_device_source returns this source.
 */
#include "kelvo/usb/cdc_acm_device_source_linux.hpp"

namespace kelvo {
namespace usb {

cdc_acm_device_source_linux::cdc_acm_device_source_linux() : watch_("tty", "USB CDC-ACM training computers") {}

void cdc_acm_device_source_linux::run(cdc_acm_device_events& events, std::function<void()> const& ready)
{
    watch_.run([&](usb_node const& tty) { events.appeared(tty); },
               [&](std::uint64_t entry) { events.disappeared(entry); }, ready);
}

void cdc_acm_device_source_linux::stop()
{
    watch_.stop();
}

std::unique_ptr<cdc_acm_device_source> platform_cdc_acm_device_source()
{
    return std::make_unique<cdc_acm_device_source_linux>();
}

}  // namespace usb
}  // namespace kelvo
