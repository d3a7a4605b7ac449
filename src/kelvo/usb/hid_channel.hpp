#pragma once
#include <cstddef>

#include "kelvo/usb/hid_report.hpp"

namespace kelvo {
namespace usb {

// The report pipe of one opened HID device: what the platform gives us to
// exchange 64-byte reports with it. receive() runs on the device's input
// feeder thread only; send() on the thread of the host operation;
// interrupt() from any thread. Results are 0 or an errno value.
class hid_channel {
public:
    virtual ~hid_channel();

    // Waits for the next input report and copies at most 64 of its bytes
    // into `report` (the rest stays as it was); `length` is the size the
    // device sent. ECANCELED once interrupt() has been called; any other
    // error means the device is gone or broken.
    virtual int receive(hid_report& report, std::size_t& length) = 0;
    // Sends one output report (report id in byte 0). EINVAL when the
    // platform refuses the report itself, EIO for any other failure.
    virtual int send(hid_report const& report) = 0;
    // Makes a waiting receive(), and every later one, return ECANCELED.
    virtual void interrupt() = 0;
};

}  // namespace usb
}  // namespace kelvo
