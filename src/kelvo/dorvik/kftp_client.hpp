#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kelvo/core/connection.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/dorvik/kftp_client_disconnection_observer.hpp"
#include "kelvo/dorvik/kftp_input_reader.hpp"
#include "kelvo/dorvik/kftp_tcpip_controller.hpp"
#include "kelvo/dorvik/tcp_stream_pair.hpp"

namespace kelvo {
namespace dorvik {
class dorvik_stream_delegate;

// One link to one network-attached device over a TCP stream pair. Its
// connection thread runs the streams' event loop and hands the events to a
// dorvik_stream_delegate; every link operation runs on the caller's thread
// through the TCP frame codec. Both read the input through the link's
// kftp_input_reader: while no operation runs (and once the device has
// greeted), input that arrives is read as device notifications and posted
// to the engine.
//
// A cancel takes effect at the next frame boundary. An exchange that the
// host abandons (cancelled or timed out) must not leave its bytes for
// others: a response cut off at a frame boundary is read to its end and
// dropped; where the link cannot tell what the device still sends, it is
// given up as lost (the device sees the connection end, the driver hears of
// it) rather than let the rest pass for a notification or a response.
//
// Threads: the connection thread (events, notifications, failure reports);
// the callers of the link operations, one at a time (the core session
// serialises them); cancel() from any thread. Locks: the input reader's
// mutex (see there), and mutex_, which guards the open hand-shakes; neither
// is held while the observer is called nor while input is waited for, so
// cancel() never waits behind a read. The destructor must not run on the
// connection thread.
class kftp_client : public kelvo::core::connection {
public:
    struct timing {
        // How long start_client() waits for each stream to open.
        int open_wait_ms = 20000;
        // The codec's time-out for every frame and acknowledgement, and the
        // wait for the greeting (waits are whole seconds).
        int wait_ms = kftp_tcpip_controller::default_timeout_ms;
        // How long the rest of an abandoned response may take to begin
        // before the link is given up.
        int quiet_ms = 500;
    };

    // The device's notifications go to `engine`.
    kftp_client(kftp_client_observer::kftp_client_disconnection_observer& observer,
                std::unique_ptr<tcp_stream_pair> streams, core::engine_port& engine, timing waits);
    ~kftp_client() override;

    kftp_client(kftp_client const&) = delete;
    kftp_client& operator=(kftp_client const&) = delete;

    // Waits until both streams are open; kelvo::link_lost when one is not.
    void start_client();
    // Reads the server's greeting line (at most 255 bytes, line feeds
    // removed): 0, 220 when none came in time, or the stream's error code.
    // From then on idle input is read as notifications.
    int read_greeting(std::string& greeting);
    void set_device_id(unsigned long long id);
    unsigned long long device_id() const;
    // Major versions above 1 get the corrected framing of write requests.
    void set_ftp_server_version(unsigned char major);
    bool corrected_protocol() const;
    void start_notification_listening();
    // Whether idle input is read as notifications.
    void set_notification_listening(bool listening);

    // --- for the stream delegate, on the connection thread ---
    kftp_input_reader& input() { return input_; }
    tcp_stream_pair& streams() { return *streams_; }
    kftp_client_observer::kftp_client_disconnection_observer& observer() { return observer_; }
    core::engine_port& engine() { return engine_; }
    timing const& waits() const { return waits_; }
    // A stream finished opening (or failed to).
    void stream_opened(tcp_stream_pair::side which);
    // Ends the connection as failed: the input can no longer be put in step
    // with the device.
    void give_up(char const* reason);

    // --- kelvo::core::connection ---
    bool type(std::string& out) const override;
    bool name(std::string& out) const override;
    kelvo::disk_space disk_free() const override;
    bool fetch(std::string& path, std::set<kelvo::entry>& out) override;
    bool create(std::string& path) override;
    void read(std::string& path, std::ostream& out) override;
    void write(std::string& path, std::istream& in) override;
    void merge(std::string& path, std::istream& in) override;
    bool remove(std::string& path) override;
    void cancel() override;
    void revoke() override;
    int query(int id, std::stringstream& params, std::stringstream& result) override;
    int advertise(int id, std::stringstream& params) override;
    int request(std::stringstream& header, std::stringstream& out, std::stringstream& in,
                bool read) override;
    int disconnect() override;
    void close() override;

private:
    // Where the running exchange stopped when it was abandoned.
    enum class abort_point { none, frame_start, inside_frame, acknowledgement };

    void main(std::function<void()> const& ready);
    void wait_until_open(tcp_stream_pair::side which, std::condition_variable& opened,
                         std::unique_lock<std::mutex>& held);
    void consume_cancel();
    void send_file(int command, std::string const& device_path, std::string const& path, std::istream& in);
    void receive_file(int command, std::string const& device_path, std::string const& path, std::ostream& out);

    int read_data(kftp_tcpip::message_frame& frame, int timeout_ms);
    int read_frame(kftp_tcpip::message_frame& frame, std::chrono::milliseconds first_wait,
                   std::chrono::milliseconds wait, bool cancellable);
    int checked(int result) const;
    int aborted(abort_point where, int result);
    int settled(int result);
    bool discard_response();

    static int kftp_tcpip_read_ack_cb(kftp_tcpip::acknowledgement_frame& ack, void* context, int timeout_ms);
    static int kftp_tcpip_read_frame_cb(kftp_tcpip::message_frame& frame, void* context, int timeout_ms);
    static int kftp_tcpip_write_cb(char* bytes, std::size_t length, void* context, int timeout_ms);

    std::unique_ptr<tcp_stream_pair> streams_;
    kftp_client_observer::kftp_client_disconnection_observer& observer_;
    core::engine_port& engine_;
    timing const waits_;
    std::atomic<bool> cancel_{false};
    kftp_input_reader input_;
    std::unique_ptr<kftp_tcpip_controller> codec_;
    std::unique_ptr<dorvik_stream_delegate> delegate_;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable output_opened_;
    std::condition_variable input_opened_;
    // The operation's thread only.
    abort_point abort_point_ = abort_point::none;
    std::unique_ptr<kftp_tcpip::message_frame> discarded_;
    std::atomic<unsigned long long> device_id_{0};
};

}  // namespace dorvik
}  // namespace kelvo
