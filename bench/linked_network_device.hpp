#pragma once
#include <memory>
#include <string>

#include "kelvo/dorvik/kftp_client.hpp"
#include "sim/simulated_device.hpp"
#include "sim/tcp_device_server.hpp"
#include "support/recording_engine_port.hpp"

// 16 MiB of patterned bytes, the size of one bulk transfer.
std::string const& bulk_content();

// The simulated device on loopback TCP holding `path` with the bulk
// content, and an identified network link to it with the usual waits.
// Notifications are recorded; the link's losses are counted.
struct linked_network_device : kelvo::dorvik::kftp_client_observer::kftp_client_disconnection_observer {
    explicit linked_network_device(std::string const& path);
    ~linked_network_device() override;

    void kftp_disconnected(kelvo::dorvik::kftp_client*) override { ++lost; }

    recording_engine_port engine;
    sim::simulated_device device;
    std::unique_ptr<sim::tcp_device_server> server;
    std::unique_ptr<kelvo::dorvik::kftp_client> client;
    int lost = 0;
};
