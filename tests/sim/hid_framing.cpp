/*
 * Serves the device end of the HID socket on a thread of its own. serve() gathers the frames of
 * one host message, acknowledging each full frame, and asks the device port for an answer.
 * reply_to() then frames that answer through send_data(). Device notifications reach raise()
 * through the port's sink from any thread and go out whole under send_mutex_. A byte written to
 * the wake pipe makes every receive fail. disconnect() only shuts the socket down, so its
 * descriptor stays valid until the thread is joined. The exchange's scripted fault decides where a
 * message is cut, refused or left unanswered.
 */
#include "sim/hid_framing.hpp"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {
namespace {

using kelvo::usb::hid_report;

// Threshold for "no scripted byte count": no message or reply size reaches it.
constexpr std::size_t never = std::numeric_limits<std::size_t>::max();

// Fills only the report id, header byte and counter; callers add the rest.
hid_report frame(std::uint8_t header, std::uint8_t counter)
{
    hid_report r;
    r[0] = hid_report::report_id;
    r[1] = header;
    r[2] = counter;
    return r;
}

}  // namespace

// A host message as it arrives.
struct hid_framing::incoming {
    bool notification = false;
    bool query = false;
    unsigned field = 0;  // header length, query id or notification id
    // The message bytes after the first frame's fixed fields, joined over all frames, without the
    // trailing cancel byte.
    std::string bytes;
};

hid_framing::hid_framing(device_port& device, int fd) : device_(device), fd_(fd)
{
    // If the pipe cannot be made, both ends stay -1. poll ignores a negative descriptor, so the
    // framing still serves but can no longer be woken.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
    device_.set_notification_sink([this](notification const& raised) { raise(raised); });
    thread_ = std::thread(&hid_framing::run, this);
}

hid_framing::~hid_framing()
{
    // The sink is cleared first, so the device cannot call raise() on a framing being destroyed.
    // Only then is the thread woken and joined.
    device_.set_notification_sink({});
    device_.interrupt();
    char const byte = 1;
    if (write(wake_[1], &byte, 1) < 0) {
        // The pipe is full: the thread is being woken already.
    }
    thread_.join();
    // fd_ and both pipe ends are closed only after the join, so the serving thread never polls a
    // closed or reused descriptor.
    for (int fd : {fd_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void hid_framing::disconnect()
{
    std::lock_guard<std::mutex> held(fd_mutex_);
    // shutdown rather than close: a pending recv returns 0 and ends the loop, while fd_ stays a
    // valid number until the destructor. The mutex keeps an unplug from the host side and a
    // scripted drop on the serving thread from overlapping.
    shutdown(fd_, SHUT_RDWR);
}

void hid_framing::close_socket()
{
    disconnect();
}

bool hid_framing::receive(hid_report& report)
{
    // The wake pipe is checked first and is never drained. Once it is woken, every receive fails
    // even with a report waiting. That ends run() and any receive nested in serve() or
    // send_data().
    pollfd watched[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (watched[0].revents != 0)
            return false;
        // Cleared so that a shorter datagram leaves none of the previous report's bytes.
        report.clear();
        // One SOCK_SEQPACKET datagram is one report. A result of 0 means the peer closed or the
        // socket was shut down.
        ssize_t const got = recv(fd_, report.bytes.data(), hid_report::size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        return got > 0;
    }
}

bool hid_framing::send(hid_report const& report)
{
    std::lock_guard<std::recursive_mutex> held(send_mutex_);
    // MSG_NOSIGNAL turns a send to a vanished host into a false result instead of SIGPIPE. A
    // partial send also counts as failure.
    return ::send(fd_, report.bytes.data(), hid_report::size, MSG_NOSIGNAL) == ssize_t(hid_report::size);
}

void hid_framing::run()
{
    hid_report report;
    while (receive(report)) {
        // A stray frame (an acknowledgement nobody waits for, the rest of a
        // cancelled message) is dropped; a message starts at counter 0.
        if (report.counter() == 0 && report.length() >= 2)
            serve(report);
    }
}

void hid_framing::serve(hid_report const& first)
{
    exchange const current = device_.begin_exchange();
    fault const& f = current.scripted;
    incoming message;
    message.notification = first.notification();
    // Bytes 0..2 are the report id, header and counter. A notification has a one-byte id at 3. Any
    // other message has a word at 3..4: its top bit flags a query, and its low 15 bits are the
    // query id or the operation's header length. Later frames carry data from byte 3.
    unsigned start = message.notification ? 4 : 5;
    if (message.notification) {
        message.field = first[3];
    } else {
        message.field = first.word(3);
        message.query = (message.field & 0x8000) != 0;
        message.field &= 0x7FFF;
    }
    // Only a fault of the matching kind sets a threshold, so at most one of the two is active.
    std::size_t const refuse_at = f.what == fault::kind::refuse ? f.bytes : never;
    std::size_t const drop_at = f.what == fault::kind::disconnect_in_request ? f.bytes : never;
    hid_report current_frame = first;
    // Each full frame adds the bytes from start up to index length()+1. For example, a first
    // request frame of length 20 adds bytes 5..21, which is 17 bytes.
    while (current_frame.more()) {
        message.bytes.append(reinterpret_cast<char const*>(current_frame.bytes.data() + start),
                             current_frame.length() + 2 - start);
        // Checked only at full frames and before the acknowledgement, so the frame that crosses
        // the threshold is never acknowledged.
        if (message.bytes.size() >= drop_at)
            return close_socket();
        if (message.bytes.size() >= refuse_at) {
            // The refusal echoes the counter of the frame it answers and carries the scripted
            // status at bytes 3..4. The message's later frames have nonzero counters, so run()
            // drops them.
            hid_report refusal = frame(0x0C, current_frame.counter());
            refusal.set_word(3, unsigned(f.status));
            send(refusal);
            return;
        }
        send(frame(0x05, current_frame.counter()));
        ++acknowledged_;
        // A failed receive abandons the partial message without a reply.
        if (!receive(current_frame))
            return;
        start = 3;
    }
    // In the last frame the data stops just before index length()+1, where the host puts the
    // cancel byte. For example, length 10 with start 3 gives data at 3..10 and the cancel byte at
    // 11. A nonzero cancel byte, or a length too small to reach past start, counts as cancelled.
    unsigned const end = current_frame.length() + 1;  // the cancel byte
    if (end < start || current_frame[end] != 0) {
        ++cancelled_;
        return;
    }
    message.bytes.append(reinterpret_cast<char const*>(current_frame.bytes.data() + start), end - start);
    // The threshold lay beyond the message's end, so the drop happens once the message is
    // complete. A refuse fault likewise replies with just its status, and only to
    // non-notifications.
    if (drop_at != never)
        return close_socket();
    if (refuse_at != never) {
        if (!message.notification)
            reply_to(current, reply{f.status, {}, {}});
        return;
    }
    // For an operation, the field is the header length: the first field bytes form the header and
    // the rest form the body. min keeps substr from throwing when the header length exceeds the
    // message, which leaves the body empty.
    request asked = message.notification ? request::notification(int(message.field), message.bytes)
                    : message.query      ? request::query(int(message.field), message.bytes)
                                         : request::operation(message.bytes.substr(0, message.field),
                                                              message.bytes.substr(std::min<std::size_t>(
                                                                  message.field, message.bytes.size())));
    reply const answer = device_.answer(current, asked);
    // A host notification gets no reply; only the notifications the device raises in answer are
    // sent.
    if (message.notification) {
        for (auto const& raised : answer.then)
            raise(raised);
        return;
    }
    reply_to(current, answer);
}

void hid_framing::reply_to(exchange const& current, reply const& answer)
{
    fault const& f = current.scripted;
    // Silence also holds back the notifications the answer would raise.
    if (f.what == fault::kind::silence)
        return;
    if (f.what == fault::kind::malformed_frame) {
        // A bare frame from frame() replaces the whole reply.
        send(frame(0x08, 0));
        return;
    }
    // A nonzero status goes out as a single frame with the status at bytes 3..4 and no data.
    if (answer.status != 0) {
        hid_report status = frame(0x0C, 0);
        status.set_word(3, unsigned(answer.status));
        send(status);
    } else {
        std::size_t const drop_at = f.what == fault::kind::disconnect_in_reply ? f.bytes : never;
        // If the reply was cut short or stopped, the answer's notifications are not raised.
        if (!send_data(0, false, answer.data, drop_at))
            return;
    }
    for (auto const& raised : answer.then)
        raise(raised);
}

// Frames a reply (status 0 first) or a notification (its id first); a
// reply's full frames wait for the host's acknowledgement. False when the
// host stopped the reply or the link was dropped.
bool hid_framing::send_data(std::uint8_t id, bool notification, std::string const& data,
                            std::size_t disconnect_after)
{
    std::size_t sent = 0;
    for (std::uint8_t counter = 0;; ++counter) {
        // Checked before every frame, so the link drops at the first frame boundary at or past the
        // threshold. A threshold of 0 drops it before any frame is sent.
        if (sent >= disconnect_after) {
            close_socket();
            return false;
        }
        hid_report r = frame(0, counter);
        unsigned start = 3;
        // Only the very first frame carries the id or status. The counter wraps to 0 after 255,
        // but sent is nonzero by then, so later frames keep start 3.
        if (counter == 0 && sent == 0) {
            if (notification)
                r[start++] = id;
            else
                start += 2;  // status 0
        }
        std::size_t const room = hid_report::size - start;
        std::size_t const left = data.size() - sent;
        // Strictly less, because the last frame needs one byte after the data for the footer. For
        // example, a 10-byte reply has start 5 and length 5-2+10+1 = 14, with data at 5..14 and
        // the footer at 15. Data that exactly fills the room goes out as a full frame, followed by
        // a frame of length 2 holding only the footer.
        if (left < room) {
            data.copy(reinterpret_cast<char*>(r.bytes.data() + start), left, sent);
            r.set_header(unsigned(start - 2 + left + 1), false, notification);  // footer 0 follows
            return send(r);
        }
        data.copy(reinterpret_cast<char*>(r.bytes.data() + start), room, sent);
        r.set_header(hid_report::max_length, true, notification);
        sent += room;
        if (!send(r))
            return false;
        // Notification frames are not acknowledged, so they go out back to back.
        if (notification)
            continue;
        hid_report ack;
        // Any frame other than an acknowledgement ends the reply with false.
        if (!receive(ack) || ack[1] != 0x05)
            return false;
    }
}

void hid_framing::raise(notification const& raised)
{
    // Whole, so that no reply frame comes between its frames.
    std::lock_guard<std::recursive_mutex> held(send_mutex_);
    // Notifications are never subject to a disconnect threshold. The mutex is recursive because
    // send() locks it again for each frame.
    send_data(std::uint8_t(raised.id), true, raised.params, never);
}

}  // namespace sim
