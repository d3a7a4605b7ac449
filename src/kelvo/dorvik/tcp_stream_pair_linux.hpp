#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "kelvo/dorvik/tcp_endpoint.hpp"
#include "kelvo/dorvik/tcp_stream_pair.hpp"

namespace kelvo {
namespace dorvik {

// The streams of one TCP connection over a non-blocking POSIX socket: the
// connection is made without blocking by open(), and run() is an epoll loop
// over the socket and an eventfd that wakes it for stop(), close(),
// watch_input() and events raised on other threads. Once connected, the
// socket is watched edge-triggered: each arrival of input wakes the loop
// once, and nothing has to re-arm it after a read. Events raised on the
// loop's own thread are reported before it waits again, without a wake-up.
// IPv6 addresses (with the scope id of a link-local one) and IPv4 addresses
// are accepted.
class tcp_stream_pair_linux : public tcp_stream_pair {
public:
    // Called on the event loop's thread, so that a test can widen a window
    // in which the loop and a reading thread race.
    struct probes {
        // Input was found waiting and is about to be reported.
        std::function<void()> input_seen;
    };

    explicit tcp_stream_pair_linux(tcp_endpoint endpoint, probes hooks = {});
    ~tcp_stream_pair_linux() override;

    tcp_stream_pair_linux(tcp_stream_pair_linux const&) = delete;
    tcp_stream_pair_linux& operator=(tcp_stream_pair_linux const&) = delete;

    void open(event_handler handler) override;
    void run() override;
    void stop() override;
    void close() override;
    void drop() override;

    status state(side which) const override;
    bool has_bytes_available() const override;
    long read(void* into, std::size_t size, int wait_ms) override;
    bool write(void const* bytes, std::size_t size, int wait_ms) override;
    void watch_input() override;

    int error_code(side which) const override;
    std::string error_description(side which) const override;

private:
    enum class phase { connecting, connected, ended };

    void connect_socket();
    void watch_socket(std::uint32_t events, int operation);
    void handle_socket(std::uint32_t events);
    void finish_connect();
    void check_input();
    void fail(side which, int error);
    void end_input();
    // Queues an event for the loop, which reports it on its thread.
    void raise(side which, event what);
    void report_pending();
    void wake();
    bool wait_for(short events, int wait_ms) const;

    tcp_endpoint const endpoint_;
    probes const probes_;
    int socket_ = -1;
    int wake_ = -1;
    int epoll_ = -1;
    event_handler handler_;
    // The thread that opened the streams and runs their loop.
    std::thread::id loop_thread_;

    mutable std::mutex mutex_;
    phase phase_ = phase::connecting;
    status input_status_ = status::not_open;
    status output_status_ = status::not_open;
    int input_error_ = 0;
    int output_error_ = 0;
    std::vector<std::pair<side, event>> pending_;

    // watch_input() asked the loop to look at the input again.
    std::atomic<bool> input_check_requested_{false};
    std::atomic<bool> stopping_{false};
};

}  // namespace dorvik
}  // namespace kelvo
