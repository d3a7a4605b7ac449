#pragma once
#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

#include "kelvo/dorvik/kftp_tcpip_frames.hpp"

// The codec of kftp over TCP: turns requests, queries and host-to-device
// notifications into frames and reads the device's acknowledgements and
// responses back. It owns no socket: it writes and reads through the three
// callbacks given at construction, each handed `context` unchanged. Every
// operation runs to its end on the caller's thread and returns 0, a device
// status code, 204 (a response began with a continuation frame) or a
// callback's result (220 time-out, 440 cancelled, a stream error). It throws
// nothing and is not thread-safe: one operation at a time.
//
// Write-type requests have two framings. The uncorrected one (the default)
// sends the header alone in a first frame that claims to be full; the
// corrected one fills the first frame with the header and the first data.
class kftp_tcpip_controller {
public:
    using read_acknowledgement_callback = int (*)(kftp_tcpip::acknowledgement_frame&, void* context,
                                                  int timeout_ms);
    using read_frame_callback = int (*)(kftp_tcpip::message_frame&, void* context, int timeout_ms);
    using write_callback = int (*)(char* bytes, std::size_t length, void* context, int timeout_ms);

    static constexpr int default_timeout_ms = 10000;
    // The longest header that fits a first frame.
    static constexpr std::size_t max_header = kftp_tcpip::full_payload - 2;
    // The result for a header too long to be framed.
    static constexpr int header_too_long = protocol::INVALID_PARAMETER;

    kftp_tcpip_controller(void* context, read_acknowledgement_callback read_acknowledgement,
                          read_frame_callback read_frame, write_callback write,
                          int timeout_ms = default_timeout_ms);
    virtual ~kftp_tcpip_controller();

    kftp_tcpip_controller(kftp_tcpip_controller const&) = delete;
    kftp_tcpip_controller& operator=(kftp_tcpip_controller const&) = delete;

    void set_corrected_protocol(bool corrected);
    bool corrected_protocol() const { return corrected_protocol_; }

    // A read-type request; the response's data go to `out`.
    int read(std::stringstream& header, std::ostream& out);
    // A write-type request carrying all of `data`; response data are dropped.
    int write(std::stringstream& header, std::istream& data);
    int query(int id, std::istream& params, std::ostream& out);
    // One host-to-device notification; nothing is read back.
    int advertise(int id, std::istream& params);
    // Reads one response into `out`.
    int receive(std::ostream& out);

private:
    struct chunk {
        std::size_t count;
        bool exhausted;
    };

    int put_header(kftp_tcpip::message_frame& frame, std::stringstream& header, std::size_t& length);
    int send(kftp_tcpip::message_frame& frame, std::size_t length);
    int send_cancellable(kftp_tcpip::message_frame& frame, std::size_t length);
    int send_acknowledgement(unsigned code);
    int read_acknowledgement();
    int send_data_and_receive(std::istream& data);
    int receive_dropped();

    static chunk take(std::istream& from, unsigned char* into, std::size_t most);

    void* context_;
    read_acknowledgement_callback read_acknowledgement_;
    read_frame_callback read_frame_;
    write_callback write_;
    bool corrected_protocol_ = false;
    int timeout_ms_;
    // First frames, data frames and response frames; kept for the codec's
    // life so that no frame allocates.
    std::unique_ptr<kftp_tcpip::message_frame> first_;
    std::unique_ptr<kftp_tcpip::message_frame> data_;
    std::unique_ptr<kftp_tcpip::message_frame> response_;
};
