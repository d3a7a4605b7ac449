#pragma once
#include <termios.h>

#include <memory>
#include <string>

#include "kelvo/core/engine_port.hpp"
#include "kelvo/usb/cdc_acm_connection.hpp"
#include "sim/cdc_acm_framing.hpp"
#include "sim/device_port.hpp"
#include "sim/pseudo_terminal.hpp"

namespace sim {

// The device's side of a CDC-ACM link to a simulated training computer: a
// pseudo-terminal whose master the framing serves, and its slave opened as
// the driver opens a training computer's tty.
struct cdc_acm_device_side {
    explicit cdc_acm_device_side(device_port& device);

    pseudo_terminal pty;
    std::unique_ptr<cdc_acm_framing> framing;
    termios found{};
    int tty_fd = -1;
};

// A CDC-ACM link to a simulated training computer that brings the device's
// side with it: whoever deletes the link (the engine, once it is withdrawn)
// deletes the connection first and the device's side after it.
class cdc_acm_sim_connection : private cdc_acm_device_side, public kelvo::usb::cdc_acm_connection {
public:
    // `serial` is the USB serial number text, the device id in hexadecimal.
    cdc_acm_sim_connection(device_port& device, std::string const& serial, kelvo::core::engine_port& engine);
};

}  // namespace sim
