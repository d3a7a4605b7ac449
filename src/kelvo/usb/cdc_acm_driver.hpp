#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <termios.h>
#include <thread>

#include "kelvo/core/driver.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/usb/cdc_acm_device_source.hpp"

namespace kelvo {
namespace usb {

class cdc_acm_connection;

class serial_port;

// Publishes every training computer attached as a USB CDC-ACM serial
// device (the maker's vendor id, product id 0x14) to the engine: opens its
// tty exclusively, makes it a raw 230,400-baud 8N1 link with the RTS/CTS
// handshake, and wraps it in a cdc_acm_connection; withdraws the
// connection when the tty goes away and when the driver stops. Arrivals
// and removals run on the driver's thread; `connections` is touched only
// there, and by stop() after that thread has ended.
class cdc_acm_driver : public core::driver, private cdc_acm_device_events {
public:
    static constexpr std::chrono::milliseconds default_pause{300};

    // The platform's tty source and serial ports, and the library's engine.
    cdc_acm_driver();
    // `pause` comes before each tty is opened; `wait` bounds the
    // connections' waits for device bytes.
    cdc_acm_driver(std::unique_ptr<cdc_acm_device_source> source, std::unique_ptr<serial_port> port,
                   core::engine_port& engine, std::chrono::milliseconds pause = default_pause,
                   std::chrono::milliseconds wait = std::chrono::seconds(60));
    ~cdc_acm_driver() override;

    cdc_acm_driver(cdc_acm_driver const&) = delete;
    cdc_acm_driver& operator=(cdc_acm_driver const&) = delete;

    // Returns once every training computer present has been published.
    void start() override;
    // Withdraws every connection, in ascending entry order.
    void stop() override;

private:
    void appeared(usb_node const& tty) override;
    void disappeared(std::uint64_t entry) override;
    bool is_training_computer(usb_node const& tty) const;
    // The open, configured tty, or -1; `found` gets its settings as found.
    int open_tty(std::string const& path, termios& found);
    int fail(int fd, char const* format, int error);

    std::unique_ptr<cdc_acm_device_source> source_;
    std::unique_ptr<serial_port> port_;
    core::engine_port& engine_;
    std::chrono::milliseconds pause_;
    std::chrono::milliseconds wait_;
    std::thread driver_thread_;
    std::map<std::uint64_t, cdc_acm_connection*> connections_;
};

}  // namespace usb
}  // namespace kelvo
