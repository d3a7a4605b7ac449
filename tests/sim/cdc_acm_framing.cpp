/*
 * Runs the device end of a framed serial link on its own thread: run() reads frames from the
 * pseudo-terminal master, serve() reassembles a host message through receive_rest(), asks the
 * device port for the answer, and reply_to() frames it through send_data(), carrying out any
 * on-wire fault scripted for the exchange. Every write goes through write_bytes() under the
 * recursive write_mutex_, which also guards exchange_running_ and pending_. A notification raised
 * from another thread therefore goes out between whole frames, or waits in pending_ until the
 * exchange lets it out. A self-pipe (wake_) ends every poll, for shutdown and for disconnect().
 * Recorded host frames and the hung-up flag are shared with test threads under state_mutex_.
 */
#include "sim/cdc_acm_framing.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <unistd.h>

#include "support/hang_limit.hpp"

namespace sim {
namespace {

using kelvo::usb::message_frame;

// A threshold that no byte count reaches, standing for "no such fault scripted".
constexpr std::size_t never = std::numeric_limits<std::size_t>::max();
// Bytes written to the wake pipe. run() reads one after its loop to tell a shutdown, which does
// not hang up, from disconnect() or a failed master, which do.
constexpr char shut_down = 1;
constexpr char hang_up_now = 2;

std::uint8_t flags(bool first, bool notification, message_frame::kind_t kind)
{
    return message_frame::flags(first, notification, kind);
}

bool is_cancel_frame(message_frame const& frame)
{
    // The host cancels with a status frame whose first bit is clear. A mid-message refusal from
    // receive_rest() has the same shape going the other way.
    return !frame.first() && !frame.notification() && frame.kind() == message_frame::status;
}

}  // namespace

// A host message as it arrives.
struct cdc_acm_framing::incoming {
    bool notification = false;
    bool query = false;
    unsigned field = 0;  // header length, query id or notification id
    std::string bytes;   // what follows the field
};

cdc_acm_framing::cdc_acm_framing(device_port& device, int master_fd, std::size_t reply_payload)
    : device_(device), master_(master_fd), reply_payload_(std::max<std::size_t>(1, reply_payload))
{
    // Nonblocking, so a read or write after poll reports EAGAIN instead of blocking where the wake
    // pipe could not end it.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // On failure both ends stay -1. poll skips negative descriptors, so wait_for then watches the
    // master alone.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
    // Installed before the thread starts. Until an exchange runs, a raised notification is written
    // at once on the raising thread.
    device_.set_notification_sink([this](notification const& raised) { raise(raised); });
    thread_ = std::thread(&cdc_acm_framing::run, this);
}

cdc_acm_framing::~cdc_acm_framing()
{
    // Removed first: the device waits for running sink calls to end, so raise() cannot run on this
    // object afterwards. interrupt() then ends any delay inside answer(), so the framing thread
    // gets back to poll and sees the wake byte.
    device_.set_notification_sink({});
    device_.interrupt();
    ssize_t ignored = ::write(wake_[1], &shut_down, 1);
    (void)ignored;
    // Joined before the descriptors are closed, since the thread polls and reads them until it
    // ends.
    thread_.join();
    for (int fd : {master_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void cdc_acm_framing::disconnect()
{
    // The wake byte makes the framing thread's poll return false, and run() then reads the byte
    // and calls hang_up(). This waits at most the test hang limit for hung_up_.
    ssize_t ignored = ::write(wake_[1], &hang_up_now, 1);
    (void)ignored;
    std::unique_lock<std::mutex> held(state_mutex_);
    state_changed_.wait_for(held, test_limits::hang_limit, [this] { return hung_up_; });
}

void cdc_acm_framing::hang_up()
{
    {
        // Closed under the write lock, so no frame is half written to a descriptor being closed.
        // With master_ at -1, write_bytes fails at once and poll ignores the master.
        std::lock_guard<std::recursive_mutex> writing(write_mutex_);
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    std::lock_guard<std::mutex> held(state_mutex_);
    hung_up_ = true;
    state_changed_.notify_all();
}

std::vector<cdc_acm_framing::host_frame> cdc_acm_framing::host_frames() const
{
    std::lock_guard<std::mutex> held(state_mutex_);
    return host_frames_;
}

void cdc_acm_framing::clear_host_frames()
{
    std::lock_guard<std::mutex> held(state_mutex_);
    host_frames_.clear();
}

// --- bytes on the master ---

// False when the framing is told to stop (or hang up) or the master fails.
bool cdc_acm_framing::wait_for(short events)
{
    for (;;) {
        // The wake byte is never consumed here. Once it is written, every later call returns false
        // at once, until run() reads it.
        pollfd watched[2] = {{wake_[0], POLLIN, 0}, {master_, events, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (watched[0].revents != 0)
            return false;
        // An error or hang-up on the master without the requested event gives false.
        return (watched[1].revents & events) != 0;
    }
}

bool cdc_acm_framing::read_bytes(char* into, std::size_t n)
{
    while (n > 0) {
        if (!wait_for(POLLIN))
            return false;
        ssize_t const got = ::read(master_, into, n);
        // EAGAIN can still follow a ready poll, and the loop simply polls again.
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means end of file: the host side closed.
        if (got <= 0)
            return false;
        into += got;
        n -= std::size_t(got);
    }
    return true;
}

bool cdc_acm_framing::read_frame(message_frame& frame)
{
    // The header comes first, because frame.length() is taken from it; then exactly that many
    // payload bytes are read.
    if (!read_bytes(frame.data(), message_frame::header_size) || !read_bytes(frame.payload(), frame.length()))
        return false;
    std::lock_guard<std::mutex> held(state_mutex_);
    // Every frame read is recorded, including acknowledgements and cancels that arrive during a
    // reply.
    host_frames_.push_back({frame.flags(), std::string(frame.payload(), frame.length())});
    return true;
}

bool cdc_acm_framing::write_bytes(char const* bytes, std::size_t n)
{
    // Recursive, because raise(), send_pending() and send_notification() already hold it when they
    // come here.
    std::lock_guard<std::recursive_mutex> held(write_mutex_);
    while (n > 0) {
        if (master_ < 0 || !wait_for(POLLOUT))
            return false;
        ssize_t const written = ::write(master_, bytes, n);
        if (written < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        n -= std::size_t(written);
    }
    return true;
}

bool cdc_acm_framing::send_frame(std::uint8_t flags, char const* payload, std::size_t length)
{
    std::string frame;
    frame.reserve(message_frame::header_size + length);
    // The header is the flags byte, then the payload length as two bytes, low first: a 300-byte
    // payload gives 0x2C, 0x01.
    frame.push_back(char(flags));
    frame.push_back(char(length & 0xFF));
    frame.push_back(char(length >> 8));
    frame.append(payload, length);
    return write_bytes(frame.data(), frame.size());
}

void cdc_acm_framing::send_raw(std::string const& bytes)
{
    // Taking the write lock puts these bytes between whole frames, never inside one.
    write_bytes(bytes.data(), bytes.size());
}

// --- host messages ---

void cdc_acm_framing::run()
{
    message_frame frame;
    for (;;) {
        if (!read_frame(frame))
            break;
        // A stray frame (a cancel frame after a reply ended, an
        // acknowledgement nobody waits for) is dropped.
        if (frame.first() && frame.kind() != message_frame::status && frame.kind() != message_frame::acknowledgement)
            serve(frame);
    }
    // If no byte can be read, byte stays 0, which matches neither constant. The master then
    // failed, so the device hangs up.
    char byte = 0;
    if (::read(wake_[0], &byte, 1) == 1 && byte == hang_up_now)
        hang_up();
    else if (byte != shut_down)
        hang_up();  // the host end failed: nothing more will come
}

void cdc_acm_framing::serve(message_frame& frame)
{
    // Set before the device is asked, so notifications raised from now on queue instead of cutting
    // into the exchange.
    set_exchange_running(true);
    exchange const current = device_.begin_exchange();
    incoming message;
    message.notification = frame.notification();
    // A notification's payload starts with a one-byte id; every other message starts with a
    // two-byte word.
    std::size_t start = message.notification ? 1 : 2;
    if (frame.length() < start) {
        set_exchange_running(false);
        return;
    }
    if (message.notification) {
        message.field = std::uint8_t(frame.payload()[0]);
    } else {
        // The top bit marks a query. The low 15 bits are the query id, or for a file operation the
        // header length: 0x8005 is query 5, and 0x0010 is an operation whose first 16 bytes are
        // its header.
        message.field = frame.word(0);
        message.query = (message.field & 0x8000) != 0;
        message.field &= 0x7FFF;
    }
    message.bytes.assign(frame.payload() + start, frame.length() - start);
    if (!receive_rest(frame, message, current)) {
        set_exchange_running(false);
        return;
    }
    // min keeps substr from throwing when the stated header length exceeds the bytes received; the
    // data part is then empty.
    request asked = message.notification ? request::notification(int(message.field), message.bytes)
                    : message.query      ? request::query(int(message.field), message.bytes)
                                         : request::operation(message.bytes.substr(0, message.field),
                                                              message.bytes.substr(std::min<std::size_t>(
                                                                  message.field, message.bytes.size())));
    reply const answer = device_.answer(current, asked);
    // Host notifications get no reply frames, only the notifications the answer raises.
    if (message.notification) {
        set_exchange_running(false);
        for (auto const& raised : answer.then)
            raise(raised);
        return;
    }
    reply_to(current, answer);
}

// Reads the frames after the first while the host says more follow. False
// when the message ended otherwise (cancelled, refused, link gone).
bool cdc_acm_framing::receive_rest(message_frame& frame, incoming& message, exchange const& current)
{
    fault const& f = current.scripted;
    // Both thresholds count message bytes after the leading field, and they are checked only at
    // frame boundaries.
    std::size_t const refuse_at = f.what == fault::kind::refuse ? f.bytes : never;
    std::size_t const drop_at = f.what == fault::kind::disconnect_in_request ? f.bytes : never;
    for (;;) {
        if (message.bytes.size() >= drop_at) {
            hang_up();
            return false;
        }
        bool const more = frame.kind() == message_frame::more_data;
        // Refuses when the threshold is reached, or when the message ends while a refusal is
        // scripted. The status frame has its first bit set only once the message has ended, making
        // it the response. Example: refuse at 100 with 64-byte frames; after the second frame 128
        // bytes have come, and if that frame was more_data the status goes out mid-message.
        if (message.bytes.size() >= refuse_at || (!more && refuse_at != never)) {
            char code[2] = {char(f.status & 0xFF), char(f.status >> 8)};
            send_frame(flags(!more, false, message_frame::status), code, 2);
            if (!more)
                set_exchange_running(false);
            return false;
        }
        if (!more)
            return true;
        // Notifications raised meanwhile may go out before the acknowledgement.
        send_pending();
        // Host notifications are not acknowledged. A failed write ends the message.
        if (message.notification == false && !send_frame(flags(false, false, message_frame::acknowledgement), "", 0))
            return false;
        if (!read_frame(frame))
            return false;
        // A cancel ends the message without an answer, and serve() then clears the running
        // exchange.
        if (is_cancel_frame(frame)) {
            ++cancelled_;
            return false;
        }
        message.bytes.append(frame.payload(), frame.length());
    }
}

void cdc_acm_framing::reply_to(exchange const& current, reply const& answer)
{
    fault const& f = current.scripted;
    // answer() has already carried the request out; no frame is sent.
    if (f.what == fault::kind::silence) {
        set_exchange_running(false);
        return;
    }
    send_pending();
    if (f.what == fault::kind::malformed_frame) {
        // The acknowledgement has its first bit clear, which a response's first frame has set.
        send_frame(flags(false, false, message_frame::acknowledgement), "", 0);
    } else if (answer.status != 0) {
        char code[2] = {char(answer.status & 0xFF), char(answer.status >> 8)};
        // A nonzero status is the whole response: one status frame with the first bit set, low
        // byte first, and no data.
        send_frame(flags(true, false, message_frame::status), code, 2);
    } else {
        std::size_t const drop_at = f.what == fault::kind::disconnect_in_reply ? f.bytes : never;
        if (!send_data(answer.data, drop_at))
            return set_exchange_running(false);
    }
    // Clearing flushes the notifications queued during the exchange, so they go out before those
    // of answer.then, which raise() then writes at once.
    set_exchange_running(false);
    for (auto const& raised : answer.then)
        raise(raised);
}

// Frames reply data; every `more_data` frame waits for the host's
// acknowledgement. False when the host cancelled or the link went.
bool cdc_acm_framing::send_data(std::string const& data, std::size_t disconnect_after)
{
    std::size_t sent = 0;
    for (bool first = true;; first = false) {
        // Checked only before each frame. With 5000 and 4096-byte frames, two frames (8192 bytes)
        // go out before the hang-up; with 0, nothing is sent.
        if (sent >= disconnect_after) {
            hang_up();
            return false;
        }
        // Empty data still yields one zero-length last_data frame with the first bit set. 10000
        // bytes in 4096-byte frames go as 4096 and 4096 in more_data frames, then 1808 in
        // last_data.
        std::size_t const chunk = std::min(reply_payload_, data.size() - sent);
        bool const more = sent + chunk < data.size();
        if (!send_frame(flags(first, false, more ? message_frame::more_data : message_frame::last_data),
                        data.data() + sent, chunk))
            return false;
        sent += chunk;
        if (!more)
            return true;
        message_frame answer;
        // Any frame other than a cancel lets the reply go on; it is not checked to be an
        // acknowledgement.
        if (!read_frame(answer))
            return false;
        if (is_cancel_frame(answer)) {
            ++cancelled_;
            return false;
        }
    }
}

// --- device notifications ---

void cdc_acm_framing::send_notification(notification const& raised)
{
    // Held across every frame, so no other frame falls between the pieces. No acknowledgement is
    // awaited.
    std::lock_guard<std::recursive_mutex> held(write_mutex_);
    // The payload is the id as one byte, followed by the parameters.
    std::string bytes(1, char(raised.id));
    bytes += raised.params;
    std::size_t sent = 0;
    for (bool first = true;; first = false) {
        std::size_t const chunk = std::min(reply_payload_, bytes.size() - sent);
        bool const more = sent + chunk < bytes.size();
        if (!send_frame(flags(first, true, more ? message_frame::more_data : message_frame::last_data),
                        bytes.data() + sent, chunk))
            return;
        sent += chunk;
        if (!more)
            return;
    }
}

void cdc_acm_framing::raise(notification const& raised)
{
    // Decided and sent under the write lock: an exchange cannot begin
    // between the two.
    std::lock_guard<std::recursive_mutex> held(write_mutex_);
    // While an exchange runs, the notification is queued; set_exchange_running() or send_pending()
    // writes the queue later.
    if (exchange_running_)
        pending_.push_back(raised);
    else
        send_notification(raised);
}

void cdc_acm_framing::set_exchange_running(bool running)
{
    std::lock_guard<std::recursive_mutex> held(write_mutex_);
    exchange_running_ = running;
    // Ending an exchange flushes the queue under the same lock, before another exchange can mark
    // itself running.
    if (!running)
        send_pending();
}

void cdc_acm_framing::send_pending()
{
    std::lock_guard<std::recursive_mutex> held(write_mutex_);
    std::vector<notification> due;
    // Swapped out first, so the queue is empty while its contents are written.
    due.swap(pending_);
    for (auto const& raised : due)
        send_notification(raised);
}

}  // namespace sim
