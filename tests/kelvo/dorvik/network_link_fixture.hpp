#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hooked_stream_pair.hpp"
#include "kelvo/dorvik/kftp_client.hpp"
#include "sim/simulated_device.hpp"
#include "sim/tcp_device_server.hpp"
#include "support/recording_engine_port.hpp"

class recording_observer : public kelvo::dorvik::kftp_client_observer::kftp_client_disconnection_observer {
public:
    void kftp_disconnected(kelvo::dorvik::kftp_client* client) override;
    int disconnections() const;
    bool wait_for(int count, std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int disconnections_ = 0;
};

// A simulated device on loopback TCP and a network link to it. The device
// is "0012ABCD"; waits are one second (the quiet period 200 ms) unless a
// test sets others. The link's streams pass `pauses`, where a test can hold
// the thread that wrote or read.
struct network_link {
    explicit network_link(sim::tcp_device_options options = {});
    ~network_link();

    // Connects a new link (and starts it) with the given waits.
    kelvo::dorvik::kftp_client& connect(kelvo::dorvik::kftp_client::timing waits = short_waits());
    // Connects and identifies the device; fails the test when it is not.
    kelvo::dorvik::kftp_client& identified(kelvo::dorvik::kftp_client::timing waits = short_waits());

    static kelvo::dorvik::kftp_client::timing short_waits();
    // What the device received last: command and path.
    std::pair<int, std::string> last_operation() const;

    sim::simulated_device device;
    std::unique_ptr<sim::tcp_device_server> server;
    recording_engine_port engine;
    recording_observer observer;
    hooked_stream_pair::points pauses;
    std::unique_ptr<kelvo::dorvik::kftp_client> client;
};
