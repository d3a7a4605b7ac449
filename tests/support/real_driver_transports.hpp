#pragma once
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/sim_driver.hpp"
#include "sim/simulated_device.hpp"

namespace kelvo::core {
class driver;
}

class fake_hid_source;
class fake_cdc_acm_source;
class fake_service_discovery;
class fake_rndis_adapter_source;

// The library's own HID, CDC-ACM and network drivers, each on a test
// source, publishing simulated training computers to the library's engine:
//   - HID: the HID driver hears of a sim::hid_sim_handle (reports over a
//     socket pair) from a fake device source;
//   - CDC-ACM: the CDC-ACM driver opens a pseudo-terminal's slave, whose
//     master a sim::cdc_acm_framing serves, reported by a fake tty source;
//   - network: the network driver hears of the device's USB network
//     adapter (on the loopback interface) from a fake adapter source and of
//     its service from a fake service browser, connects its real kftp link
//     to a sim::tcp_device_server on ::1 and identifies the device by its
//     greeting.
// Nothing of the machine's own devices is watched.
//
// install() before anything in the process reaches the engine (before the
// first listener starts it); then plug devices in and out while the drivers
// run (after the provider has started its listener). A device must outlive
// its plug; unplug it, or let the process end, before it goes.
//
// Threads: install, plug and unplug on the test's thread; the sources
// report on the drivers' threads. The mutex guards the plugged devices;
// the sources are not called under it.
class real_driver_transports {
public:
    // How long the drivers and links wait: short, for tests.
    static constexpr std::chrono::milliseconds device_wait{10000};

    // Makes the engine's drivers these three and builds the engine. Later
    // calls do nothing.
    static void install();
    // The installed transports; install() first.
    static real_driver_transports& instance();

    // Plugs `device` in on `kind` and returns once its driver has handled
    // the arrival (the device is published or refused). Answers the device
    // id. Throws std::invalid_argument for a device without an eight-digit
    // device id or plugged in already, std::runtime_error when the driver
    // did not hear of it in time.
    unsigned long long plug(sim::simulated_device& device, sim::link_kind kind);
    // Unplugs `device` as a user pulls the cable: the link drops first,
    // then the driver hears that the device is gone. Returns once the
    // driver has handled it; nothing for a device not plugged in.
    void unplug(sim::simulated_device& device);

    // A device on the network link whose kftp server runs in another
    // process, listening on ::1 at `port`: its adapter and service are
    // announced as for a plugged simulated device. Answers the device id;
    // throws as plug() does. unplug_served() takes it away again (the
    // server is the other process's to stop).
    unsigned long long plug_served(std::string const& id_text, std::uint16_t port);
    void unplug_served(std::string const& id_text);

private:
    struct plugged;

    real_driver_transports();
    ~real_driver_transports();

    // The engine's creators of the three drivers; each keeps its source.
    static kelvo::core::driver* make_hid_driver();
    static kelvo::core::driver* make_cdc_acm_driver();
    static kelvo::core::driver* make_network_driver();

    unsigned long long add(std::unique_ptr<plugged> p);
    void remove_where(std::function<bool(plugged const&)> const& matches);
    void attach(plugged& p);
    void detach(plugged& p);

    std::mutex mutex_;
    std::vector<std::unique_ptr<plugged>> devices_;
    std::uint64_t next_entry_ = 1;
    fake_hid_source* hid_ = nullptr;
    fake_cdc_acm_source* cdc_acm_ = nullptr;
    fake_service_discovery* discovery_ = nullptr;
    fake_rndis_adapter_source* adapters_ = nullptr;
};
