#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "kelvo/usb/hid_handle.hpp"
#include "sim/device_port.hpp"
#include "sim/hid_framing.hpp"

namespace sim {

// A matched HID device whose reports reach a simulated training computer:
// every open() makes a new SOCK_SEQPACKET socket pair, serves the device on
// one end (hid_framing) and gives the host a channel on the other.
class hid_sim_handle : public kelvo::usb::hid_handle {
public:
    hid_sim_handle(std::string serial, device_port& device);
    ~hid_sim_handle() override;

    std::string serial() const override { return serial_; }
    std::unique_ptr<kelvo::usb::hid_channel> open(bool seize) override;

    // The framing of the last open(); null before.
    hid_framing* framing();
    // Unplugs the device: the link of the last open() is dropped.
    void unplug();

private:
    std::string serial_;
    device_port& device_;
    std::mutex mutex_;
    std::unique_ptr<hid_framing> framing_;
};

}  // namespace sim
