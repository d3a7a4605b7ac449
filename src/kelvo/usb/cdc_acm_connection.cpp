/*
 * Carries requests and device notifications over a CDC-ACM tty, using cdc_acm_wire for framing and
 * a listener thread for notifications. Each request method builds its first message_frame itself.
 * For read2 and write2, word 0 holds the header length with the top bit clear; for a query it
 * holds the id with the top bit set. Before it touches the tty, a request parks the listener
 * through the wake pipe and listener_state_, guarded by request_lock_. This keeps a single thread
 * reading the tty and the wire's shared incoming frame at any time. The listener resumes when the
 * parking object goes.
 */
#include "kelvo/usb/cdc_acm_connection.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include "kelvo/core/start_thread.hpp"
#include "kelvo/exception.hpp"
#include "kelvo/operation_timed_out.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace usb {
namespace {

char const source[] = "src/kelvo/usb/cdc_acm_connection";
char const main_function[] = "void kelvo::usb::cdc_acm_connection::main()";

// Bytes for the wake pipe: begin_request asks the listener to park, and shut_down ends its loop.
constexpr char begin_request = 0x00;
constexpr char shut_down = 0x01;

// Returns how many bytes came. A count below n means the stream ran out, and callers take that as
// the end of their data.
std::size_t read_some(std::istream& in, char* into, std::size_t n)
{
    in.read(into, std::streamsize(n));
    return std::size_t(in.gcount());
}

}  // namespace

// Holds the listener parked for the lifetime of one request.
class cdc_acm_connection::parking {
public:
    // Parking in the constructor and unparking in the destructor lets the listener resume even
    // when transmit or receive throws.
    explicit parking(cdc_acm_connection& link) : link_(link) { link_.park(); }
    ~parking() { link_.unpark(); }
    parking(parking const&) = delete;
    parking& operator=(parking const&) = delete;

private:
    cdc_acm_connection& link_;
};

// wire_ keeps a reference to cancel_requested_, which is declared before it and so already exists
// when wire_ is built.
cdc_acm_connection::cdc_acm_connection(int tty_fd, termios const& saved_settings, std::string const& serial_text,
                                       core::engine_port& engine, std::chrono::milliseconds wait)
    : usb_connection_base(serial_text, engine),
      tty_fd_(tty_fd),
      saved_settings_(saved_settings),
      wire_(tty_fd, cancel_requested_,
            [this](int id, std::stringstream& parameters) { notification_in(id, parameters); }, wait)
{
    // Drops any bytes left in the tty, so stale data is not read as a frame header.
    tcflush(tty_fd_, TCIOFLUSH);
    // The pipe is non-blocking, so a request's wake byte can never block it, and close-on-exec, so
    // child processes do not inherit it.
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake_pipe_[0] = wake_pipe_[1] = -1;
        // Without a pipe nothing could park a listener: requests alone read.
        listener_state_ = listener_state::ended;
        return;
    }
    start_listener();
}

void cdc_acm_connection::start_listener()
{
    // The thread calls ready before entering main, which loops until shutdown or a tty read
    // failure.
    listener_thread_ = core::start_thread([this](std::function<void()> const& ready) {
        ready();
        main();
    });
}

// Order matters here. It wakes a listener waiting in park_listener, sends shut_down, and joins the
// thread. Only then does it restore the tty settings and close the descriptors, so the listener
// never selects on a closed descriptor.
cdc_acm_connection::~cdc_acm_connection()
{
    {
        std::lock_guard<std::mutex> held(request_lock_);
        request_done_.notify_all();
    }
    if (wake_pipe_[1] >= 0) {
        ssize_t ignored = ::write(wake_pipe_[1], &shut_down, 1);
        (void)ignored;
    }
    if (listener_thread_.joinable())
        listener_thread_.join();
    tcsetattr(tty_fd_, TCSANOW, &saved_settings_);
    for (int fd : {tty_fd_, wake_pipe_[0], wake_pipe_[1]})
        if (fd >= 0)
            ::close(fd);
}

// Reports a fixed type. The name below is always empty, and both calls always succeed.
bool cdc_acm_connection::type(std::string& out) const
{
    out = "CDC_ACM";
    return true;
}

bool cdc_acm_connection::name(std::string& out) const
{
    out.clear();
    return true;
}

// Traces the requested path, then uses the base listing unchanged.
bool cdc_acm_connection::fetch(std::string& path, std::set<kelvo::entry>& out)
{
    tracef(source, __LINE__,
           "virtual bool kelvo::usb::cdc_acm_connection::fetch(std::string &, std::set<kelvo::entry> &)",
           "fetch for %s", path.c_str());
    return usb_connection_base::fetch(path, out);
}

std::string cdc_acm_connection::listing_failure(std::string const& path, std::string const& error) const
{
    return "Failed to parse directory information " + path + " error: " + error;
}

// Raises the flag only from 0. The wire resets it when it acts on it, so one cancel affects one
// check in transmit or receive.
void cdc_acm_connection::cancel()
{
    int lowered = 0;
    cancel_requested_.compare_exchange_strong(lowered, 1);
}

// Clears a cancel that no transmit or receive has taken yet. A cancel already taken has reset the
// flag itself.
void cdc_acm_connection::revoke()
{
    int raised = 1;
    cancel_requested_.compare_exchange_strong(raised, 0);
}

// Both disconnect and close do nothing. The tty stays open until the destructor runs.
int cdc_acm_connection::disconnect()
{
    return 0;
}

void cdc_acm_connection::close() {}

// Sends the header as a single first, last_data frame: a two-byte length word, then at most
// max_request_header header bytes. The reply body goes to `reply`, and the result is the device's
// status code or 0.
int cdc_acm_connection::read2(std::stringstream& header, std::ostream& reply)
{
    parking parked(*this);
    message_frame frame(message_frame::max_continuation);
    std::size_t const header_bytes = read_some(header, frame.payload() + 2, message_frame::max_request_header);
    // A 12-byte header, for example, gives word 0x000C. The top bit stays clear, unlike in a
    // query's word.
    frame.set_word(0, unsigned(header_bytes) & 0x7FFF);
    frame.set_header(message_frame::flags(true, false, message_frame::last_data), header_bytes + 2);
    if (int const result = wire_.transmit(frame))
        return result;
    return wire_.receive(reply);
}

// The first frame holds the header plus as much data as fits within max_request_header. Later
// frames carry up to max_continuation bytes each. When the data exactly fills a frame, the next
// short read sends an empty last_data frame. The reply body is discarded and the status is
// returned.
int cdc_acm_connection::write2(std::stringstream& header, std::istream& data)
{
    parking parked(*this);
    message_frame frame(message_frame::max_continuation);
    std::size_t const header_bytes = read_some(header, frame.payload() + 2, message_frame::max_request_header);
    std::size_t const room = message_frame::max_request_header - header_bytes;
    std::size_t got = read_some(data, frame.payload() + 2 + header_bytes, room);
    // A short read means the data ended inside this frame.
    bool at_end = got < room;
    frame.set_word(0, unsigned(header_bytes) & 0x7FFF);
    frame.set_header(message_frame::flags(true, false, at_end ? message_frame::last_data : message_frame::more_data),
                     header_bytes + got + 2);
    int result = wire_.transmit(frame);
    // Each transmit of a more_data frame waits for the device's answer. A nonzero status stops the
    // loop and becomes the result.
    while (result == 0) {
        if (at_end) {
            std::stringstream dropped;
            return wire_.receive(dropped);
        }
        got = read_some(data, frame.payload(), message_frame::max_continuation);
        at_end = got < message_frame::max_continuation;
        frame.set_header(
            message_frame::flags(false, false, at_end ? message_frame::last_data : message_frame::more_data), got);
        result = wire_.transmit(frame);
    }
    return result;
}

// Word 0 is the id with the top bit set: id 5 gives 0x8005. Parameters beyond max_query_params are
// not read.
int cdc_acm_connection::query(int id, std::stringstream& params, std::stringstream& result)
{
    parking parked(*this);
    message_frame frame(message_frame::max_query_params + 2);
    frame.set_word(0, (unsigned(id) | 0x8000) & 0xFFFF);
    std::size_t const got = read_some(params, frame.payload() + 2, message_frame::max_query_params);
    frame.set_header(message_frame::flags(true, false, message_frame::last_data), got + 2);
    if (int const status = wire_.transmit(frame))
        return status;
    return wire_.receive(result);
}

// Sent without parking, because the wire only writes these frames and reads nothing back.
int cdc_acm_connection::advertise(int id, std::stringstream& params)
{
    return wire_.advertise(id, params);
}

void cdc_acm_connection::notification_in(int id, std::stringstream& parameters)
{
    // Hands the notification to the base dispatcher, with its parameters as a string.
    dispatch_notification(id, parameters.str());
}

// --- the parking of the listener ---

void cdc_acm_connection::park()
{
    // The flag is set under the lock before the byte is written. A listener about to read a
    // notification then sees it and leaves the tty alone.
    std::unique_lock<std::mutex> held(request_lock_);
    request_running_ = true;
    // With no listener left, the request reads the tty alone and needs no wake byte.
    if (listener_state_ == listener_state::ended)
        return;
    // A full pipe already holds a byte the listener has yet to read.
    ssize_t ignored = ::write(wake_pipe_[1], &begin_request, 1);
    (void)ignored;
    // Ended also releases the wait, in case the listener stopped before it could park.
    listener_changed_.wait(held, [this] {
        return listener_state_ == listener_state::parked || listener_state_ == listener_state::ended;
    });
}

// Holding the lock makes the notify and the flag change one step for the listener waiting in
// park_listener.
void cdc_acm_connection::unpark()
{
    std::lock_guard<std::mutex> held(request_lock_);
    request_done_.notify_all();
    request_running_ = false;
}

void cdc_acm_connection::set_listener_state(listener_state state)
{
    std::lock_guard<std::mutex> held(request_lock_);
    listener_state_ = state;
    listener_changed_.notify_all();
}

void cdc_acm_connection::park_listener()
{
    std::unique_lock<std::mutex> held(request_lock_);
    // The wake byte may be read after the request that sent it has already finished; then there is
    // nothing to wait for.
    if (!request_running_)
        return;
    listener_state_ = listener_state::parked;
    listener_changed_.notify_all();
    // Stays parked until unpark clears request_running_, then goes back to waiting for the next
    // event.
    request_done_.wait(held, [this] { return !request_running_; });
    listener_state_ = listener_state::waiting;
}

// --- the listener ---

void cdc_acm_connection::main()
{
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(wake_pipe_[0], &readable);
        FD_SET(tty_fd_, &readable);
        // Blocks with no timeout until the pipe or the tty is readable. A signal restarts the
        // wait, and any other error ends the listener.
        if (select(std::max(wake_pipe_[0], tty_fd_) + 1, &readable, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            tracef(source, __LINE__, main_function,
                   "notification or signaling wait failed, abort notification listening: %i", errno);
            break;
        }
        // The pipe is checked first, so a pending park or shutdown wins over tty data in the same
        // wakeup.
        if (FD_ISSET(wake_pipe_[0], &readable)) {
            if (!wake_signalled())
                break;
        } else if (FD_ISSET(tty_fd_, &readable)) {
            if (!notification_ready())
                break;
        } else {
            tracef(source, __LINE__, main_function, "%s", "Non fds where set");
        }
    }
    // Ended releases any request waiting in park, and later parks return at once.
    set_listener_state(listener_state::ended);
}

bool cdc_acm_connection::wake_signalled()
{
    tracef(source, __LINE__, main_function, "%s", "fd signaling");
    char byte = 0;
    ssize_t const got = ::read(wake_pipe_[0], &byte, 1);
    // A failed pipe read is traced and the loop keeps running.
    if (got != 1) {
        tracef(source, __LINE__, main_function, "sinaling failed error: %i", int(got));
        return true;
    }
    // Any other byte value is ignored.
    if (byte == begin_request) {
        park_listener();
    } else if (byte == shut_down) {
        tracef(source, __LINE__, main_function, "%s", "shutdown has been signaled");
        return false;
    }
    return true;
}

bool cdc_acm_connection::notification_ready()
{
    {
        // A request that has begun waits for this thread to park: its byte
        // is in the pipe already, or about to be.
        std::lock_guard<std::mutex> held(request_lock_);
        if (request_running_)
            return true;
        listener_state_ = listener_state::reading;
    }
    tracef(source, __LINE__, main_function, "%s", "fd in");
    bool go_on = true;
    try {
        wire_.read_notification();
    } catch (operation_timed_out const&) {
        tracef(source, __LINE__, main_function, "%s", "notification read timeout");
    } catch (kelvo::exception const&) {
        // The device has gone (link_lost) or the tty failed otherwise.
        tracef(source, __LINE__, main_function, "%s", "notification read failed aborting nofication listening");
        go_on = false;
    }
    // Goes back to waiting even after a failure. In that case main then breaks and sets ended.
    set_listener_state(listener_state::waiting);
    return go_on;
}

}  // namespace usb
}  // namespace kelvo
