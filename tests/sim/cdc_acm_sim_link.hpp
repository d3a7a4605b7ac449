#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <termios.h>

#include "kelvo/core/engine_port.hpp"
#include "kelvo/usb/cdc_acm_connection.hpp"
#include "sim/cdc_acm_framing.hpp"
#include "sim/pseudo_terminal.hpp"
#include "sim/simulated_device.hpp"

namespace sim {

// A CDC-ACM connection to the simulated training computer over a
// pseudo-terminal, its tty opened and configured as the driver does it; the
// connection posts to `engine`, which must outlive it.
// The connection goes first when this goes (its settings restored, its
// listener ended), then the device side.
struct cdc_acm_sim_link {
    explicit cdc_acm_sim_link(kelvo::core::engine_port& engine,
                              std::chrono::milliseconds wait = std::chrono::seconds(5),
                              std::size_t reply_payload = 4096, std::string const& serial = "0000A1B2");
    ~cdc_acm_sim_link();

    // Opens the tty again (after close_link()).
    void open_link();
    void close_link();

    simulated_device device;
    pseudo_terminal pty;
    kelvo::core::engine_port& engine;
    std::unique_ptr<cdc_acm_framing> framing;
    std::unique_ptr<kelvo::usb::cdc_acm_connection> link;
    termios found{};

private:
    std::chrono::milliseconds wait_;
    std::string serial_;
};

}  // namespace sim
