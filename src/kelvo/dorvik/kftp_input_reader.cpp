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
    return wait_for_input(clock::now() + codec_wait(timeout_ms), cancellable);
}

std::uint64_t kftp_input_reader::arrivals() const
{
    return arrivals_.load();
}

bool kftp_input_reader::wait_for_arrival(std::uint64_t seen, clock::time_point deadline, bool cancellable)
{
    std::unique_lock<std::mutex> held(mutex_);
    bool const woken = payload_.wait_until(held, deadline, [&] {
        return arrivals_ != seen || (cancellable && cancel_) || streams_.state(side::input) != status::open;
    });
    if (!woken)
        tracef("kftp_client", __LINE__, "wait_for_payload", "Operation timeout: %i", ETIMEDOUT);
    return woken;
}

// Waits until input is waiting, the input has ended or failed, or the
// deadline; a cancel ends a cancellable wait at once.
int kftp_input_reader::wait_for_input(clock::time_point deadline, bool cancellable)
{
    auto const seen = arrivals();
    if (!streams_.has_bytes_available() && !(cancellable && cancel_) &&
        !wait_for_arrival(seen, deadline, cancellable))
        return kftp_tcpip::result_timed_out;
    if (cancellable && cancel_)
        return kftp_tcpip::result_cancelled;
    if (streams_.has_bytes_available() || streams_.state(side::input) == status::open)
        return 0;
    return streams_.error_code(side::input);
}

// Blocks in the stream's own read: the connection thread runs the events
// that would signal a wait.
bool kftp_input_reader::read_before(unsigned char* into, std::size_t size, clock::time_point deadline)
{
    for (std::size_t got = 0; got < size;) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0)
            return false;
        auto const count = streams_.read(into + got, size - got, static_cast<int>(left.count()));
        if (count < 0)
            return false;
        got += static_cast<std::size_t>(count);
    }
    return true;
}

// Reads what the socket holds first and waits only when it holds nothing:
// the arrival count noted before that read tells whether input came since.
int kftp_input_reader::read(unsigned char* into, std::size_t size, std::chrono::milliseconds wait, bool cancellable,
                            std::size_t& got)
{
    got = 0;
    while (got < size) {
        bool const may_cancel = cancellable && got == 0;
        if (may_cancel && cancel_)
            return kftp_tcpip::result_cancelled;
        auto const seen = arrivals();
        auto const count = streams_.read(into + got, size - got, 0);
        if (count < 0) {
            tracef("kftp_client", __LINE__, "read_data", "Read error desc: %s",
                   streams_.error_description(side::input).c_str());
            return streams_.error_code(side::input);
        }
        got += static_cast<std::size_t>(count);
        if (count > 0)
            continue;
        if (streams_.state(side::input) != status::open)
            return input_ended();
        if (!wait_for_arrival(seen, clock::now() + wait, may_cancel))
            return kftp_tcpip::result_timed_out;
    }
    return 0;
}

int kftp_input_reader::read(unsigned char* into, std::size_t size, std::chrono::milliseconds wait, bool cancellable)
{
    std::size_t got = 0;
    return read(into, size, wait, cancellable, got);
}

int kftp_input_reader::input_ended() const
{
    auto const code = streams_.error_code(side::input);
    return code != 0 ? code : tcp_stream_pair::error_base;
}

bool kftp_input_reader::read_notification(kftp_tcpip::message_frame& frame, std::chrono::milliseconds within)
{
    auto const deadline = clock::now() + within;
    frame.clear();
    return read_before(frame.bytes, kftp_tcpip::word_size, deadline) &&
           read_before(frame.payload(), frame.length(), deadline);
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

// The waiter is woken after the mutex is released, so that it does not
// wake only to wait for the mutex; taking the mutex first makes sure that
// it either sees what changed or is waiting already.
void kftp_input_reader::wake()
{
    { std::lock_guard<std::mutex> held(mutex_); }
    payload_.notify_all();
}

bool kftp_input_reader::take_for_notification()
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        ++arrivals_;
        if (listening_ && streams_.has_bytes_available()) {
            notification_reading_ = true;
            return true;
        }
    }
    // An operation (or the greeting read) owns the input, or a reader took
    // it already: the operation is woken, with no size query per frame.
    payload_.notify_all();
    return false;
}

void kftp_input_reader::release_notification()
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        notification_reading_ = false;
    }
    payload_.notify_all();
}

}  // namespace dorvik
}  // namespace kelvo
