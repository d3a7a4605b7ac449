#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "kelvo/dorvik/tcp_endpoint.hpp"

namespace kelvo {
namespace dorvik {

// The byte streams of one TCP connection to a network device, as the
// network link uses them: an input and an output side that open together,
// and an event loop that runs on the link's own thread and reports what
// happens on them. Reads and writes are made from the threads of the link's
// operations; the event loop only reports.
//
// bytes_available is raised when new input arrives, once per arrival: input
// that waits unread is not reported again unless watch_input() asks for it,
// so that a reader is neither flooded with events nor made to re-arm the
// loop after every read. The peer closing the connection ends the input
// (end_encountered); a reset or another socket error raises error_occurred.
class tcp_stream_pair {
public:
    enum class side { input, output };
    enum class event { open_completed = 1, bytes_available = 2, space_available = 4, error_occurred = 8,
                       end_encountered = 16 };
    enum class status { not_open = 0, opening = 1, open = 2, at_end = 5, closed = 6, error = 7 };
    using event_handler = std::function<void(side, event)>;

    // Error codes lie above every device status code, so that a stream error
    // is never taken for one: error_base plus the system's error number, and
    // error_base alone for a connection that the peer closed.
    static constexpr int error_base = 0x10000;

    virtual ~tcp_stream_pair() = default;

    // On the link thread: starts opening both sides; `handler` is called on
    // this thread from run().
    virtual void open(event_handler handler) = 0;
    // On the link thread: reports events until stop().
    virtual void run() = 0;
    // Any thread: makes run() return.
    virtual void stop() = 0;
    // Any thread: closes both sides; no more events are reported.
    virtual void close() = 0;
    // Any thread: gives the connection up as failed, so that the device sees
    // it end: both sides take the error error_base + ECONNABORTED, input
    // still waiting is dropped, and error_occurred is reported.
    virtual void drop() = 0;

    virtual status state(side which) const = 0;
    virtual bool has_bytes_available() const = 0;
    // Reads at most `size` bytes, waiting at most `wait_ms` for the first:
    // the number read; 0 when none came in time; -1 at the end of the input
    // or on an error (error_code tells which).
    virtual long read(void* into, std::size_t size, int wait_ms) = 0;
    // Writes all bytes, waiting at most `wait_ms` at a time for room: false
    // on an error, a closed connection or no room in time (error_code).
    virtual bool write(void const* bytes, std::size_t size, int wait_ms) = 0;
    // Has the event loop raise bytes_available again if input is waiting
    // (input that arrived while nobody took it as it was reported).
    virtual void watch_input() = 0;

    virtual int error_code(side which) const = 0;
    virtual std::string error_description(side which) const = 0;
};

// The platform's streams of a new TCP connection to `endpoint` (a
// non-blocking socket and a poll loop on Linux).
std::unique_ptr<tcp_stream_pair> platform_tcp_stream_pair(tcp_endpoint const& endpoint);

}  // namespace dorvik
}  // namespace kelvo
