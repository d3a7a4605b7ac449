#include "kelvo/dorvik/kftp_input_reader.hpp"

#include <cerrno>

#include "kelvo/trace.hpp"

namespace kelvo {
namespace dorvik {
namespace {

using side = tcp_stream_pair::side;
using status = tcp_stream_pair::status;

}  // namespace

kftp_input_reader::kftp_input_reader(tcp_stream_pair& streams, std::atomic<bool> const& cancel)
    : streams_(streams), cancel_(cancel)
{
}

int kftp_input_reader::wait_for_payload(int timeout_ms, bool cancellable)
{
    return wait_for_input(clock::now() + std::chrono::seconds(timeout_ms / 1000), cancellable);
}

// Waits until input is waiting, the input has ended or failed, or the
// deadline; a cancel ends a cancellable wait at once.
int kftp_input_reader::wait_for_input(clock::time_point deadline, bool cancellable)
{
    {
        std::unique_lock<std::mutex> held(mutex_);
        if (!payload_.wait_until(held, deadline, [&] {
                return (cancellable && cancel_) || streams_.has_bytes_available() ||
                       streams_.state(side::input) != status::open;
            })) {
            tracef("kftp_client", __LINE__, "wait_for_payload", "Operation timeout: %i", ETIMEDOUT);
            return kftp_tcpip::result_timed_out;
        }
    }
    if (cancellable && cancel_)
        return kftp_tcpip::result_cancelled;
    if (streams_.has_bytes_available() || streams_.state(side::input) == status::open)
        return 0;
    return streams_.error_code(side::input);
}

template <class Wait>
int kftp_input_reader::read_exactly(unsigned char* into, std::size_t size, Wait const& wait, bool trace_failure)
{
    for (std::size_t got = 0; got < size;) {
        int block_ms = 0;
        if (auto const result = wait(block_ms))
            return result;
        auto const count = streams_.read(into + got, size - got, block_ms);
        if (count < 0) {
            if (trace_failure)
                tracef("kftp_client", __LINE__, "read_data", "Read error desc: %s",
                       streams_.error_description(side::input).c_str());
            return streams_.error_code(side::input);
        }
        got += static_cast<std::size_t>(count);
    }
    return 0;
}

int kftp_input_reader::read(unsigned char* into, std::size_t size, std::chrono::milliseconds wait, bool cancellable)
{
    return read_exactly(
        into, size,
        [&](int& block_ms) {
            block_ms = 0;
            return wait_for_input(clock::now() + wait, cancellable);
        },
        true);
}

bool kftp_input_reader::read_notification(kftp_tcpip::message_frame& frame, std::chrono::milliseconds within)
{
    auto const deadline = clock::now() + within;
    auto const wait = [deadline](int& block_ms) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0)
            return kftp_tcpip::result_timed_out;
        block_ms = static_cast<int>(left.count());
        return 0;
    };
    frame.clear();
    return read_exactly(frame.bytes, kftp_tcpip::word_size, wait, false) == 0 &&
           read_exactly(frame.payload(), frame.length(), wait, false) == 0;
}

int kftp_input_reader::read_line(std::string& line, std::size_t most)
{
    char byte = 0;
    while (line.size() < most && byte != '\n') {
        auto const count = streams_.read(&byte, 1, 0);
        if (count < 0) {
            tracef("kftp_client", __LINE__, "read_greeting", "Read error desc: %s",
                   streams_.error_description(side::input).c_str());
            return streams_.error_code(side::input);
        }
        if (count == 0)
            break;
        line += byte;
    }
    return 0;
}

void kftp_input_reader::set_listening(bool listening)
{
    {
        std::unique_lock<std::mutex> held(mutex_);
        // A notification frame being read owns the input until it is whole
        // (or the link is given up).
        if (!listening)
            payload_.wait(held, [this] { return !notification_reading_; });
        listening_ = listening;
    }
    // Input that came while the flag was clear and that no operation took
    // is reported again, now as a notification.
    if (listening)
        streams_.watch_input();
}

void kftp_input_reader::wake()
{
    std::lock_guard<std::mutex> held(mutex_);
    payload_.notify_all();
}

bool kftp_input_reader::take_for_notification()
{
    std::lock_guard<std::mutex> held(mutex_);
    // An operation (or the greeting read) owns the input; input that a
    // reader took already leaves nothing to report but a watch to renew.
    bool const waiting = streams_.has_bytes_available();
    if (!listening_ || !waiting) {
        payload_.notify_all();
        if (!waiting)
            streams_.watch_input();
        return false;
    }
    notification_reading_ = true;
    return true;
}

void kftp_input_reader::release_notification()
{
    std::lock_guard<std::mutex> held(mutex_);
    notification_reading_ = false;
    payload_.notify_all();
}

}  // namespace dorvik
}  // namespace kelvo
