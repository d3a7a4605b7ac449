#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <termios.h>
#include <thread>

#include "kelvo/usb/cdc_acm_wire.hpp"
#include "kelvo/usb/usb_connection_base.hpp"

namespace kelvo {
namespace usb {

// The link to a training computer attached as a USB CDC-ACM serial device.
// Owns the open, configured tty from construction on and puts its earlier
// settings back when it goes. A listener thread reads device notifications
// while no request runs; a request parks the listener first (through the
// wake pipe) and waits until it has parked, so the two never read the tty
// at once. Requests do not overlap: their callers hold the session lock.
class cdc_acm_connection : public usb_connection_base {
public:
    static constexpr std::chrono::milliseconds default_wait{std::chrono::seconds(60)};

    // Returns once the listener runs. `wait` bounds every wait for device
    // bytes.
    cdc_acm_connection(int tty_fd, termios const& saved_settings, std::string const& serial_text,
                       core::engine_port& engine, std::chrono::milliseconds wait = default_wait);
    // No request may run any more.
    ~cdc_acm_connection() override;

    cdc_acm_connection(cdc_acm_connection const&) = delete;
    cdc_acm_connection& operator=(cdc_acm_connection const&) = delete;

    bool type(std::string& out) const override;
    bool name(std::string& out) const override;
    bool fetch(std::string& path, std::set<kelvo::entry>& out) override;
    void cancel() override;
    void revoke() override;
    int query(int id, std::stringstream& params, std::stringstream& result) override;
    int advertise(int id, std::stringstream& params) override;
    int disconnect() override;
    void close() override;

    int read2(std::stringstream& header, std::ostream& reply) override;
    int write2(std::stringstream& header, std::istream& data) override;

private:
    enum class listener_state { waiting, reading, parked, ended };
    class parking;

    std::string listing_failure(std::string const& path, std::string const& error) const override;
    void notification_in(int id, std::stringstream& parameters);

    void start_listener();
    void main();
    // Listener steps; false when the listener ends.
    bool wake_signalled();
    bool notification_ready();
    void park_listener();
    void set_listener_state(listener_state state);
    // A request's side of the parking.
    void park();
    void unpark();

    int const tty_fd_;
    std::atomic<int> cancel_requested_{0};
    bool request_running_ = false;
    termios saved_settings_;
    int wake_pipe_[2] = {-1, -1};
    cdc_acm_wire wire_;
    std::thread listener_thread_;
    std::mutex request_lock_;
    std::condition_variable request_done_;
    std::condition_variable listener_changed_;
    listener_state listener_state_ = listener_state::waiting;
};

}  // namespace usb
}  // namespace kelvo
