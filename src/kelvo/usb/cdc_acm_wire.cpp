/*
 * Moves message_frames over the tty descriptor. It writes whole frames, reads headers and payloads
 * with a bounded wait, and reassembles notifications that may arrive between a request's frames.
 * transmit sends one frame and, after a more_data frame, reads the device's answer. receive
 * collects reply frames into a stream until a last_data, acknowledgement or status frame ends it.
 * Both consume the shared cancel flag through take_cancel. A single incoming_ frame serves both
 * the listener and requests, so callers must keep the two apart.
 */
#include "kelvo/usb/cdc_acm_wire.hpp"

#include <cerrno>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include "kelvo/bad_response.hpp"
#include "kelvo/link_lost.hpp"
#include "kelvo/operation_canceled.hpp"
#include "kelvo/operation_timed_out.hpp"
#include "kelvo/trace.hpp"
#include "kelvo/unidentified_host_error.hpp"

namespace kelvo {
namespace usb {
namespace {

char const source[] = "src/kelvo/usb/cdc_acm_wire";

// The host's cancel frame: a status frame that is not `first`, status 0.
char const cancel_frame[] = {0x00, 0x02, 0x00, 0x00, 0x00};
char const acknowledgement[] = {0x08, 0x00, 0x00};

// Writes everything; false (errno set) when the tty refuses.
bool write_all(int fd, char const* bytes, std::size_t n)
{
    // Loops over short writes and retries after a signal. A zero-byte write is reported as EIO so
    // callers can trace errno.
    while (n > 0) {
        ssize_t const written = ::write(fd, bytes, n);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        bytes += written;
        n -= std::size_t(written);
    }
    return true;
}

// A read that ended, or failed as a tty fails whose device has been
// pulled out: the link is lost, as on the other transports.
bool device_gone(ssize_t result, int error)
{
    return result == 0 || error == EIO || error == ENXIO || error == ENODEV;
}

}  // namespace

cdc_acm_wire::cdc_acm_wire(int tty_fd, std::atomic<int>& cancel_requested, notification_handler handler,
                           std::chrono::milliseconds wait)
    : tty_fd_(tty_fd), cancel_requested_(cancel_requested), handler_(std::move(handler)), wait_(wait)
{
}

// Consumes a raised cancel, putting the flag back to 0 so each cancel is acted on once.
bool cdc_acm_wire::take_cancel()
{
    int raised = 1;
    return cancel_requested_.compare_exchange_strong(raised, 0);
}

void cdc_acm_wire::wait_readable()
{
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(tty_fd_, &readable);
        // The limit is rebuilt on every pass: 1500 ms gives 1 s and 500000 µs. Because of this, a
        // signal restarts the full wait.
        auto const micros = std::chrono::duration_cast<std::chrono::microseconds>(wait_).count();
        timeval limit{time_t(micros / 1000000), suseconds_t(micros % 1000000)};
        int const ready = select(tty_fd_ + 1, &readable, nullptr, nullptr, &limit);
        if (ready > 0)
            return;
        if (ready == 0)
            throw operation_timed_out();
        if (errno != EINTR)
            throw unidentified_host_error();
    }
}

// Each chunk gets its own full wait, so a slow trickle can take longer than wait_ in total. End of
// file, EIO, ENXIO or ENODEV means link_lost; any other error means unidentified_host_error.
void cdc_acm_wire::read_fd(char* buffer, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        wait_readable();
        ssize_t const r = ::read(tty_fd_, buffer + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0) {
            int const error = r < 0 ? errno : 0;
            tracef(source, __LINE__, "void kelvo::usb::cdc_acm_wire::read_fd(char *, std::size_t)", "read failed: %i",
                   error);
            if (device_gone(r, error))
                throw link_lost();
            throw unidentified_host_error();
        }
        got += std::size_t(r);
        if (got < n)
            tracef(source, __LINE__, "void kelvo::usb::cdc_acm_wire::read_fd(char *, std::size_t)",
                   "recur read file descriptor at: %i from: %i", int(got), int(n));
    }
}

void cdc_acm_wire::read_header(message_frame& frame)
{
    read_fd(frame.data(), message_frame::header_size);
}

void cdc_acm_wire::read_payload(message_frame& frame)
{
    // The length comes from the header just read into this same frame.
    read_fd(frame.payload(), frame.length());
}

void cdc_acm_wire::write_frame(message_frame const& frame)
{
    if (!write_all(tty_fd_, frame.data(), frame.size())) {
        tracef(source, __LINE__, "void kelvo::usb::cdc_acm_wire::write_frame(const kelvo::usb::message_frame &)",
               "write failed: %i", errno);
        throw link_lost();
    }
}

void cdc_acm_wire::write_cancel_frame()
{
    // The operation ends with operation_canceled whether or not this arrives.
    write_all(tty_fd_, cancel_frame, sizeof cancel_frame);
}

void cdc_acm_wire::read_notification()
{
    // Only the connection's listener calls this overload, and only while no request reads the tty.
    read_header(incoming_);
    read_notification(incoming_);
}

void cdc_acm_wire::read_notification(message_frame& frame)
{
    read_payload(frame);
    int id = -1;
    std::stringstream parameters;
    // The first payload byte is the id and the rest are parameters: a 4-byte payload gives an id
    // and 3 parameter bytes.
    if (frame.length() > 0) {
        id = std::uint8_t(frame.payload()[0]);
        parameters.write(frame.payload() + 1, std::streamsize(frame.length() - 1));
    }
    // Continuation frames carry no id byte and are appended until one is not more_data.
    while (frame.kind() == message_frame::more_data) {
        read_header(frame);
        read_payload(frame);
        parameters.write(frame.payload(), std::streamsize(frame.length()));
    }
    // A first frame without payload names no notification.
    if (id >= 0)
        handler_(id, parameters);
}

int cdc_acm_wire::transmit(message_frame const& frame)
{
    // A pending cancel stops before anything is written. Only a frame that continues a message
    // sends the cancel frame; a canceled first frame leaves the wire untouched.
    if (take_cancel()) {
        if (!frame.first())
            write_cancel_frame();
        throw operation_canceled();
    }
    write_frame(frame);
    // Only a more_data frame waits for an answer; the reply to a last_data frame is left for
    // receive.
    if (frame.kind() != message_frame::more_data)
        return 0;
    message_frame& answer = incoming_;
    read_header(answer);
    // Notifications the device sends before its answer are handled and then skipped.
    while (answer.notification()) {
        read_notification(answer);
        read_header(answer);
    }
    return acknowledgement_status(answer);
}

// The device's answer to a `more_data` frame is taken as its
// acknowledgement without a closer look, except a status frame: that is the
// device refusing the rest of the message, and its code ends the request.
int cdc_acm_wire::acknowledgement_status(message_frame& answer)
{
    if (answer.kind() != message_frame::status)
        return 0;
    // The status payload is a two-byte code, read as word 0.
    read_fd(answer.payload(), 2);
    return int(answer.word(0));
}

int cdc_acm_wire::receive(std::ostream& out)
{
    message_frame& frame = incoming_;
    // Only the first reply frame may carry the first flag. A mismatch either way flushes the tty
    // and throws bad_response.
    bool expected_first = true;
    for (;;) {
        read_header(frame);
        if (frame.first() != expected_first) {
            tracef(source, __LINE__, "int kelvo::usb::cdc_acm_wire::receive(std::ostream &)", "%s",
                   "frame.first invalid");
            flush();
            throw bad_response("frame.first invalid");
        }
        // Notifications are taken only where a first frame is expected; once data has begun, a
        // first frame fails the check above.
        if (frame.first() && frame.notification()) {
            read_notification(frame);
            continue;
        }
        switch (frame.kind()) {
        case message_frame::status:
            read_fd(frame.payload(), 2);
            return int(frame.word(0));
        // An acknowledgement ends the reply with 0, after the final cancel check.
        case message_frame::acknowledgement:
            break;
        case message_frame::last_data:
        case message_frame::more_data:
            // An empty data frame adds nothing to out but is still acknowledged when it is
            // more_data.
            if (frame.length() != 0) {
                read_payload(frame);
                out.write(frame.payload(), std::streamsize(frame.length()));
            }
            // A cancel during a long reply sends the cancel frame and stops before acknowledging.
            if (take_cancel()) {
                write_cancel_frame();
                throw operation_canceled();
            }
            if (frame.kind() == message_frame::more_data && !write_all(tty_fd_, acknowledgement, sizeof acknowledgement)) {
                tracef(source, __LINE__, "int kelvo::usb::cdc_acm_wire::receive(std::ostream &)", "write failed: %i",
                       errno);
                throw link_lost();
            }
            expected_first = false;
            if (frame.kind() == message_frame::more_data)
                continue;
            break;
        }
        break;
    }
    // A cancel raised after the last frame still turns a completed reply into operation_canceled.
    if (take_cancel())
        throw operation_canceled();
    return 0;
}

int cdc_acm_wire::advertise(int id, std::istream& parameters)
{
    // The first frame holds the id byte and up to max_notification_params parameter bytes; later
    // frames hold up to max_continuation. A full read is taken to mean more follows, so parameters
    // that exactly fill a frame end with an empty last_data frame. Nothing is read back, and the
    // result is always 0.
    message_frame frame(message_frame::max_continuation);
    frame.payload()[0] = char(id);
    parameters.read(frame.payload() + 1, message_frame::max_notification_params);
    std::size_t got = std::size_t(parameters.gcount());
    bool more = got == message_frame::max_notification_params;
    frame.set_header(message_frame::flags(true, true, more ? message_frame::more_data : message_frame::last_data),
                     got + 1);
    write_frame(frame);
    while (more) {
        parameters.read(frame.payload(), message_frame::max_continuation);
        got = std::size_t(parameters.gcount());
        more = got == message_frame::max_continuation;
        frame.set_header(
            message_frame::flags(false, true, more ? message_frame::more_data : message_frame::last_data), got);
        write_frame(frame);
    }
    return 0;
}

void cdc_acm_wire::flush()
{
    // Discards unread input and unsent output; receive calls it before reporting a malformed
    // reply.
    tcflush(tty_fd_, TCIOFLUSH);
}

}  // namespace usb
}  // namespace kelvo
