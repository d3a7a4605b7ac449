#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/device_port.hpp"

namespace sim {

struct tcp_device_options {
    // Listen on 127.0.0.1 instead of ::1.
    bool ipv4 = false;
    // The greeting sent on every new connection: `greeting` verbatim when
    // set, else "Kelvo FTP server version <server_version> at <device id>.\n";
    // none at all without `greet`.
    bool greet = true;
    std::string server_version = "2.1.0";
    std::optional<std::string> greeting;
    // How write-type requests are framed; by default the corrected framing
    // when the server version's major number is above 1.
    std::optional<bool> corrected;
    // Drop connections with a reset instead of an orderly close.
    bool reset_on_drop = false;
    // The server stops by itself after this long.
    std::chrono::milliseconds lifetime{60000};
};

// The simulated training computer on loopback TCP: listens on ::1 or
// 127.0.0.1 at a port chosen by the system, serves one connection at a
// time on its own thread with tcp_device_framing, and sends the device's
// own notifications (and raw bytes a test queues) between exchanges. Stops
// when destroyed, when stop() is called or when its lifetime is over.
class tcp_device_server {
public:
    explicit tcp_device_server(device_port& device, tcp_device_options options = {});
    ~tcp_device_server();

    tcp_device_server(tcp_device_server const&) = delete;
    tcp_device_server& operator=(tcp_device_server const&) = delete;

    std::string address() const;
    std::uint16_t port() const { return port_; }
    void stop();

    // Bytes sent to the connected host as they are, between exchanges.
    void send_raw(std::string bytes);
    // Drops the current connection (a close or a reset, as configured).
    void drop_connection();

    std::size_t connections() const;
    // Acknowledgements the host sent outside an exchange or in place of a
    // plain one (cancel acknowledgements, for instance).
    std::vector<std::string> late_acknowledgements() const;
    bool wait_for_late_acknowledgements(std::size_t count, std::chrono::milliseconds limit) const;
    // Waits until no connection is being served.
    bool wait_until_disconnected(std::chrono::milliseconds limit) const;

private:
    void listen_socket();
    void main();
    void serve(int connection);
    void flush_outgoing(class tcp_device_framing& framing);
    void drop(int connection);
    void wake();
    std::chrono::milliseconds time_left() const;

    device_port& device_;
    tcp_device_options const options_;
    std::chrono::steady_clock::time_point const deadline_;
    int listener_ = -1;
    int wake_ = -1;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> outgoing_;
    std::vector<std::string> late_;
    std::size_t connections_ = 0;
    bool connected_ = false;
    bool drop_requested_ = false;
    int connection_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace sim
