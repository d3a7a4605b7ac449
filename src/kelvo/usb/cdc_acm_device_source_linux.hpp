#pragma once
#include "kelvo/usb/cdc_acm_device_source.hpp"
#include "kelvo/usb/udev_usb_watch_linux.hpp"

namespace kelvo {
namespace usb {

// The ttys of USB devices (/dev/ttyACM*) as libudev enumerates and
// monitors them. Entries are the device numbers of the tty nodes.
class cdc_acm_device_source_linux : public cdc_acm_device_source {
public:
    cdc_acm_device_source_linux();

    void run(cdc_acm_device_events& events, std::function<void()> const& ready) override;
    void stop() override;

private:
    udev_usb_watch_linux watch_;
};

}  // namespace usb
}  // namespace kelvo
