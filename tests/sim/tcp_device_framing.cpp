/*
 * Carries out the device side of kftp on one socket: serve_next reads one host message (a late
 * acknowledgement, a notification or a request), hands it to the device_port and writes the reply
 * and any notifications the answer raised. Every frame starts with a little-endian 16-bit word
 * whose upper 14 bits give the payload length and whose low bits flag a notification (0x2) or a
 * continuation (0x1). A full first frame is followed by continuation frames, and each full frame
 * is acknowledged with a four-byte frame. received_ counts the bytes of the current message so
 * that scripted faults fire at a byte offset.
 */
#include "sim/tcp_device_framing.hpp"

#include <cerrno>
#include <limits>
#include <sys/socket.h>

namespace sim {
namespace {

// The largest length the 14 length bits of a frame word can hold; a frame of exactly this length
// means another frame follows.
constexpr std::size_t full = 16383;
constexpr std::size_t no_limit = std::numeric_limits<std::size_t>::max();

unsigned get_u16(unsigned char const* at)
{
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    return at[0] | (at[1] << 8);
}

std::string u16(unsigned value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

std::string status_frame(int status)
{
    // A zero word followed by the status, sent where a reply is due.
    return u16(0) + u16(static_cast<unsigned>(status));
}

}  // namespace

tcp_device_framing::tcp_device_framing(int socket, device_port& device, bool corrected)
    : socket_(socket), device_(device), corrected_(corrected)
{
}

// Returns false when the peer closes (recv gives 0) or on any error other than EINTR, a receive
// time-out on the socket included; bytes read count toward received_ for scripted faults.
bool tcp_device_framing::read_exactly(void* into, std::size_t size)
{
    auto* next = static_cast<char*>(into);
    while (size > 0) {
        auto const got = ::recv(socket_, next, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        next += got;
        size -= static_cast<std::size_t>(got);
        received_ += static_cast<std::size_t>(got);
    }
    return true;
}

bool tcp_device_framing::write_all(std::string const& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the test process.
        auto const count = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

// A continuation frame: its payload and length.
bool tcp_device_framing::read_frame(std::string& payload, std::size_t& length)
{
    unsigned char word[2];
    if (!read_exactly(word, 2))
        return false;
    // Both flag bits are dropped, and a continuation frame's flags are not checked.
    length = get_u16(word) >> 2;
    payload.resize(length);
    return read_exactly(payload.data(), length);
}

bool tcp_device_framing::cut(fault const& scripted) const
{
    // Fires only once the message has reached the scripted byte count, so a count of 0 cuts at the
    // first check.
    return scripted.what == fault::kind::disconnect_in_request && received_ >= scripted.bytes;
}

tcp_device_framing::incoming tcp_device_framing::acknowledge(fault const& scripted)
{
    if (cut(scripted))
        return {false, false, true};
    // A refusal is an acknowledgement whose first word is 1 and whose second word carries the
    // scripted status, sent in place of the plain acknowledgement.
    if (scripted.what == fault::kind::refuse && received_ >= scripted.bytes) {
        write_all(u16(1) + u16(static_cast<unsigned>(scripted.status)));
        return {false, true, false};
    }
    // ok only reports whether the plain acknowledgement was written.
    return {write_all(u16(0) + u16(0)), false, false};
}

tcp_device_framing::outcome tcp_device_framing::serve_next()
{
    // Fault offsets count from the first byte of each message.
    received_ = 0;
    unsigned char word_bytes[2];
    if (!read_exactly(word_bytes, 2))
        return outcome::ended;
    auto const word = get_u16(word_bytes);
    // A zero word cannot start a message, so it is taken as the first half of an acknowledgement
    // the host sent after its exchange ended; the next two bytes complete it.
    if (word == 0) {
        unsigned char code[2];
        if (!read_exactly(code, 2))
            return outcome::ended;
        late_acknowledgements.push_back(u16(0) + std::string(reinterpret_cast<char*>(code), 2));
        return outcome::served;
    }
    // Only a real message starts an exchange, and that exchange fixes the scripted fault for the
    // whole message.
    auto const current = device_.begin_exchange();
    auto const& scripted = current.scripted;
    std::size_t const length = word >> 2;
    request message;
    if ((word & 0x2) != 0) {
        std::string payload(length, '\0');
        if (!read_exactly(payload.data(), length))
            return outcome::ended;
        // For a notification, a disconnect_in_request fault drops the link whatever its byte
        // count.
        if (cut(scripted) || scripted.what == fault::kind::disconnect_in_request)
            return outcome::drop;
        // The first payload byte is the notification id and the rest are its parameters.
        message = request::notification(static_cast<unsigned char>(payload[0]), payload.substr(1));
        auto answered = device_.answer(current, message);
        for (auto const& raised : answered.then)
            send_notification(raised);
        return outcome::served;
    }
    if (auto const read = read_request(scripted, length, message); read != outcome::served)
        return read == outcome::refused ? outcome::served : read;
    return answer(current, message);
}

tcp_device_framing::outcome tcp_device_framing::read_request(fault const& scripted, std::size_t length,
                                                             request& message)
{
    unsigned char length_word[2];
    // In the second word, the top bit marks a query and the low 15 bits give the operation
    // header's length.
    if (length < 2 || !read_exactly(length_word, 2))
        return outcome::ended;
    auto const header_word = get_u16(length_word);
    bool const query = (header_word & 0x8000) != 0;
    std::size_t const header_length = header_word & 0x7FFF;
    // In the uncorrected framing, a full first frame of a write-type request carries only the
    // header: with header length 20, just 20 bytes are read here instead of 16381, and all the
    // data comes in continuations.
    bool const header_only = !query && length == full && !corrected_;
    std::string body(header_only ? header_length : length - 2, '\0');
    if (!read_exactly(body.data(), body.size()))
        return outcome::ended;
    if (cut(scripted))
        return outcome::drop;
    std::string more;
    if (length == full) {
        auto const read = read_continuations(scripted, more, query);
        if (read != outcome::served)
            return read;
    }
    // Unlike cut, this drops even a message shorter than the scripted byte count, after the whole
    // request has been read.
    if (scripted.what == fault::kind::disconnect_in_request)
        return outcome::drop;
    // Reached only when no acknowledgement refused the message first, for instance a message of a
    // single frame.
    if (scripted.what == fault::kind::refuse) {
        write_all(status_frame(scripted.status));
        return outcome::refused;
    }
    // A header that claims more bytes than the frame holds is no request.
    if (!query && header_length > body.size())
        return outcome::ended;
    // An empty query body gives id 0 and no parameters.
    if (query)
        message = request::query(body.empty() ? 0 : static_cast<unsigned char>(body[0]),
                                 body.empty() ? std::string() : body.substr(1) + more);
    else
        message = request::operation(body.substr(0, header_length), body.substr(header_length) + more);
    return outcome::served;
}

// After a full first frame: acknowledges it and reads continuation frames
// until one is not full; a query's last frame is acknowledged too.
tcp_device_framing::outcome tcp_device_framing::read_continuations(fault const& scripted, std::string& into,
                                                                   bool acknowledge_last)
{
    // Each turn first acknowledges the frame before it: the full first frame, then each full
    // continuation.
    for (bool more = true; more;) {
        auto const acknowledged = acknowledge(scripted);
        if (acknowledged.drop)
            return outcome::drop;
        if (acknowledged.refused)
            return outcome::refused;
        if (!acknowledged.ok)
            return outcome::ended;
        std::string payload;
        std::size_t length = 0;
        if (!read_frame(payload, length))
            return outcome::ended;
        if (cut(scripted))
            return outcome::drop;
        into += payload;
        // A frame shorter than 16383 bytes ends the message; one of exactly 16383 asks for
        // another.
        more = length == full;
        // Only a query gets its last frame acknowledged; after a write-type request's last frame
        // comes the reply itself.
        if (!more && acknowledge_last) {
            auto const last = acknowledge(scripted);
            if (last.drop)
                return outcome::drop;
            if (last.refused)
                return outcome::refused;
            if (!last.ok)
                return outcome::ended;
        }
    }
    return outcome::served;
}

tcp_device_framing::outcome tcp_device_framing::answer(exchange const& current, request const& message)
{
    // The device is asked first in every case, so it receives the message even when the reply is
    // withheld or broken.
    auto const answered = device_.answer(current, message);
    switch (current.scripted.what) {
    // Nothing is written and the connection stays open, so the host gets no reply to this message.
    case fault::kind::silence:
        return outcome::served;
    case fault::kind::malformed_frame: {
        // One payload byte with the continuation bit set where the first reply frame is due; the
        // four bytes read afterwards are the host's answer to it.
        write_all(u16((1 << 2) | 1) + "x");
        unsigned char refusal[4];
        return read_exactly(refusal, 4) ? outcome::served : outcome::ended;
    }
    case fault::kind::disconnect_in_reply:
        // Stops after the scripted number of data bytes, possibly mid-frame, and then the link is
        // dropped.
        send_reply(answered, current.scripted.bytes);
        return outcome::drop;
    default:
        break;
    }
    auto const sent = send_reply(answered, no_limit);
    // Notifications raised by the answer follow only a reply that was written whole.
    if (sent == outcome::served)
        for (auto const& raised : answered.then)
            send_notification(raised);
    return sent;
}

// Data in full frames (each acknowledged by the host) and a last shorter
// one, or a status frame; stops after `limit` data bytes.
tcp_device_framing::outcome tcp_device_framing::send_reply(reply const& answered, std::size_t limit)
{
    if (answered.status != 0 || answered.data.empty())
        return write_all(status_frame(answered.status)) ? outcome::served : outcome::ended;
    auto const& data = answered.data;
    for (std::size_t sent = 0;;) {
        auto const count = std::min(full, data.size() - sent);
        // The bytes still allowed under limit, floored at 0 so the subtraction never wraps: with
        // limit 100 and 20000 data bytes, the first frame claims 16383 bytes but carries only 100,
        // and the link is dropped.
        auto const allowed = std::min(count, limit - std::min(limit, sent));
        auto frame = u16(static_cast<unsigned>(count << 2)) + data.substr(sent, allowed);
        if (!write_all(frame) || allowed < count)
            return outcome::drop;
        sent += count;
        // 20000 data bytes go out as 16383 and then 3617; the shorter frame ends the reply without
        // a status frame.
        if (count < full)
            return outcome::served;
        unsigned char ack[4];
        if (!read_exactly(ack, 4))
            return outcome::ended;
        // A nonzero code in the host's acknowledgement stops the reply, and that acknowledgement
        // is kept as a late one.
        if (get_u16(ack + 2) != 0) {
            late_acknowledgements.emplace_back(reinterpret_cast<char*>(ack), 4);
            return outcome::served;
        }
        // Data that is an exact multiple of 16383 bytes has no short frame to end it, so a zero
        // status frame follows: 16383 bytes go out as one full frame, an acknowledgement, then the
        // status frame.
        if (sent == data.size())
            return write_all(status_frame(0)) ? outcome::served : outcome::ended;
    }
}

std::string tcp_device_framing::notification_frame(notification const& raised)
{
    // One byte for the id plus the parameters; the function is static so the server can frame
    // notifications outside an exchange.
    auto const length = raised.params.size() + 1;
    return u16(static_cast<unsigned>((length << 2) | 0x2)) + static_cast<char>(raised.id) + raised.params;
}

bool tcp_device_framing::send_notification(notification const& raised)
{
    return write_all(notification_frame(raised));
}

bool tcp_device_framing::send_raw(std::string const& bytes)
{
    return write_all(bytes);
}

}  // namespace sim
