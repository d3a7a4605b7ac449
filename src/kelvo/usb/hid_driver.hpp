#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "kelvo/core/driver.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/timespan.hpp"
#include "kelvo/usb/hid_device.hpp"
#include "kelvo/usb/hid_device_source.hpp"

namespace kelvo {
namespace usb {

class hid_connection;

// Publishes every training computer attached as a USB HID device to the
// engine: one hid_connection per device id (the serial read as hexadecimal
// text), withdrawn when the device goes away and when the driver stops.
// Arrivals and removals come from the device source on the driver's own
// thread; `connections` and `devices` are touched only there, and by stop()
// after that thread has ended.
class hid_driver : public core::driver, private hid_device_events {
public:
    // The platform's device source and the library's engine.
    hid_driver();
    hid_driver(std::unique_ptr<hid_device_source> source, core::engine_port& engine,
               timespan report_wait = hid_device::default_report_wait);
    ~hid_driver() override;

    hid_driver(hid_driver const&) = delete;
    hid_driver& operator=(hid_driver const&) = delete;

    // Returns once every device present has been published.
    void start() override;
    // Withdraws every connection, in ascending device id.
    void stop() override;

private:
    void appeared(std::uint64_t entry, std::shared_ptr<hid_handle> const& handle) override;
    void disappeared(std::uint64_t entry) override;
    // The driver thread: every arrival and removal runs here.
    void main(std::function<void()> const& ready);

    std::unique_ptr<hid_device_source> source_;
    core::engine_port& engine_;
    timespan report_wait_;
    std::thread thread_;
    bool absence_traced_ = false;
    std::map<unsigned long long, hid_connection*> connections_;
    std::map<std::uint64_t, hid_device> devices_;
};

}  // namespace usb
}  // namespace kelvo
