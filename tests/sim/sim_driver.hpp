#pragma once
#include <mutex>
#include <vector>

#include "kelvo/core/driver.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/dorvik/kftp_client_disconnection_observer.hpp"
#include "sim/simulated_device.hpp"

namespace sim {

// How a simulated training computer is attached.
enum class link_kind {
    hid,      // USB HID: a kelvo::usb::hid_connection over the HID framing
    cdc_acm,  // USB CDC-ACM: a kelvo::usb::cdc_acm_connection over a pseudo-terminal
    tcp,      // network: a kelvo::dorvik::kftp_client over loopback TCP
};

// A driver of the device library that publishes simulated training
// computers to the engine, each on a real link of the kind it is plugged in
// with. An equal peer of the library's drivers: the engine makes it from the
// driver registry (install_sim_driver()), starts and stops it with the
// others and suspends it by stopping it, as it does the USB drivers.
//
// A test plugs a device in and unplugs it. The device must hold
// "/DEVICE.BPB" with a deviceID of eight hexadecimal digits, which is its
// device id, and must outlive its links. While the driver runs, a plug
// publishes a link at once and an unplug withdraws it; start publishes every
// device plugged in, stop withdraws their links. A network link whose
// connection fails is withdrawn; the device stays plugged in.
//
// Threads: plug and unplug on the test's thread, start and stop on the
// engine thread, failures on a network link's own thread. The mutex guards
// the devices and their links; no link is made or deleted under it.
class sim_driver : public kelvo::core::driver,
                   public kelvo::dorvik::kftp_client_observer::kftp_client_disconnection_observer {
public:
    // Publishes to the library's engine.
    sim_driver();
    explicit sim_driver(kelvo::core::engine_port& engine);
    ~sim_driver() override;

    sim_driver(sim_driver const&) = delete;
    sim_driver& operator=(sim_driver const&) = delete;

    // The one the engine made; null before.
    static sim_driver* instance();

    void start() override;
    void stop() override;

    // Answers the device's id. Throws std::invalid_argument for a device
    // without an id or one plugged in already, and the link's exceptions
    // when it cannot be made.
    unsigned long long plug(simulated_device& device, link_kind kind);
    void unplug(simulated_device& device);

    void kftp_disconnected(kelvo::dorvik::kftp_client* client) override;

private:
    struct plugged {
        simulated_device* device;
        link_kind kind;
        unsigned long long id;
        kelvo::core::connection* link;
    };

    // Under the mutex.
    std::vector<plugged>::iterator find(simulated_device const& device);
    kelvo::core::connection* make_link(simulated_device& device, link_kind kind);
    // Publishes a link for `device` unless the driver stopped meanwhile.
    void publish(simulated_device& device);
    void withdraw(plugged const& taken);

    kelvo::core::engine_port& engine_;
    std::mutex mutex_;
    std::vector<plugged> devices_;
    bool running_ = false;
};

// Makes the sim driver the engine's one driver (the library's own are kept
// out, so that no test watches the machine's devices) and builds the
// engine. Call it before the first listener starts the engine; later calls
// do nothing.
void install_sim_driver();

}  // namespace sim
