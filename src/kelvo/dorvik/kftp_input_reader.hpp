#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "kelvo/dorvik/kftp_tcpip_frames.hpp"
#include "kelvo/dorvik/tcp_stream_pair.hpp"

namespace kelvo {
namespace dorvik {

// The input of one network link and who may read it: the link's running
// operation (its responses and acknowledgements, the greeting) or, while the
// link listens, the stream delegate on the connection thread (a device
// notification). The listening flag says which; a notification frame that
// has begun is read whole before an operation takes the input over.
//
// Threads: an operation's thread reads through read() and, when the socket
// has nothing for it, waits on the payload condition, which the connection
// thread signals when input arrives or fails and cancel() signals through
// wake(). Arrivals are counted: a reader notes the count before it reads,
// and input that arrives after its read always moves the count on, so it
// needs neither a size query nor a re-arm per frame. The connection thread
// reads through read_notification() and waits inside the stream's own read
// (it runs the events that would signal it). Locks: mutex_ guards the
// condition, the count and both flags; it is never held while waiting for
// input or while reading.
class kftp_input_reader {
public:
    using clock = std::chrono::steady_clock;

    // `cancel` is the link's cancel flag, which ends a cancellable wait.
    kftp_input_reader(tcp_stream_pair& streams, std::atomic<bool> const& cancel);

    // The wait for a codec's time-out: rounded down to whole seconds.
    static std::chrono::milliseconds codec_wait(int timeout_ms) { return std::chrono::seconds(timeout_ms / 1000); }

    // --- an operation's thread ---

    // Waits for input with the codec's time-out rounded down to whole
    // seconds: 0, result_timed_out, result_cancelled (when cancellable and a
    // cancel came), or the input's error code when it ended or failed.
    int wait_for_payload(int timeout_ms, bool cancellable = true);
    // Reads exactly `size` bytes, waiting at most `wait` for each part of
    // them: 0 or what the wait or the read failed with (a failed read is
    // traced). A cancel ends a cancellable read only before its first byte;
    // `got` tells how many bytes came.
    int read(unsigned char* into, std::size_t size, std::chrono::milliseconds wait, bool cancellable,
             std::size_t& got);
    int read(unsigned char* into, std::size_t size, std::chrono::milliseconds wait, bool cancellable);
    // Reads what has come of a line, no further than its line feed and at
    // most `most` bytes, onto `line`: 0 or the input's error code.
    int read_line(std::string& line, std::size_t most);
    // Whether idle input is a notification. Clearing it waits until a
    // notification being read is whole; setting it has input that came
    // meanwhile reported again.
    void set_listening(bool listening);

    // --- any thread ---

    // Wakes a waiting operation: input came or failed, or a cancel.
    void wake();

    // --- the connection thread ---

    // Takes the input for a notification when the link listens and input
    // is waiting; otherwise wakes the operation that owns it and answers
    // false.
    bool take_for_notification();
    // Reads one notification frame, which must be whole within `within`.
    bool read_notification(kftp_tcpip::message_frame& frame, std::chrono::milliseconds within);
    // Hands the input back after take_for_notification().
    void release_notification();

private:
    std::uint64_t arrivals() const;
    // Waits until input arrived after `seen` arrivals, the input has ended
    // or failed, or (when cancellable) a cancel came: false at the deadline.
    bool wait_for_arrival(std::uint64_t seen, clock::time_point deadline, bool cancellable);
    int wait_for_input(clock::time_point deadline, bool cancellable);
    // The error code of an input that has ended or been closed.
    int input_ended() const;
    // Reads exactly `size` bytes by `deadline` (the connection thread's
    // reads): false when they did not come or the input failed.
    bool read_before(unsigned char* into, std::size_t size, clock::time_point deadline);

    tcp_stream_pair& streams_;
    std::atomic<bool> const& cancel_;
    mutable std::mutex mutex_;
    std::condition_variable payload_;
    // Input arrivals the connection thread was told of: changed under
    // mutex_, read without it to note the count before a read.
    std::atomic<std::uint64_t> arrivals_{0};
    bool listening_ = false;
    // The connection thread reads a notification frame: the input is its own.
    bool notification_reading_ = false;
};

}  // namespace dorvik
}  // namespace kelvo
