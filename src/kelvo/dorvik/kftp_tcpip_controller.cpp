/*
 * Frames kftp requests over TCP: each operation fills one of three preallocated frames, sends it
 * through the write callback, then reads acknowledgements and the response through the other
 * callbacks. The first-frame and data-frame buffers are shared by read, write and query, so
 * operations must not overlap. take cuts streams into chunks, and its short read marks the last
 * one. Every exchange stops at its first nonzero step.
 */
#include "kelvo/dorvik/kftp_tcpip_controller.hpp"

#include <algorithm>

using namespace kftp_tcpip;

namespace {

constexpr std::uint32_t full_first_word = full_payload << 2;                     // 0xFFFC
constexpr std::uint32_t full_data_word = (full_payload << 2) | continuation_bit;  // 0xFFFD
// Three payload bytes hold the 16-bit length field and the id byte, so a first query frame with
// 16,380 parameter bytes is exactly full.
constexpr std::size_t query_params_in_first = full_payload - 3;                   // 16,380
constexpr std::size_t notification_params = full_payload - 1;                     // 16,382

constexpr unsigned ack_go_on = 0;
// The code acknowledged to the device whenever a send or a response read returns result_cancelled.
constexpr unsigned ack_cancelled = result_timed_out;  // 00 00 DC 00

}  // namespace

kftp_tcpip_controller::kftp_tcpip_controller(void* context,
                                             read_acknowledgement_callback read_acknowledgement,
                                             read_frame_callback read_frame, write_callback write,
                                             int timeout_ms)
    : context_(context),
      read_acknowledgement_(read_acknowledgement),
      read_frame_(read_frame),
      write_(write),
      timeout_ms_(timeout_ms),
      first_(std::make_unique<message_frame>()),
      data_(std::make_unique<message_frame>()),
      response_(std::make_unique<message_frame>())
{
}

kftp_tcpip_controller::~kftp_tcpip_controller() = default;

void kftp_tcpip_controller::set_corrected_protocol(bool corrected)
{
    corrected_protocol_ = corrected;
}

kftp_tcpip_controller::chunk kftp_tcpip_controller::take(std::istream& from, unsigned char* into,
                                                         std::size_t most)
{
    // With no room nothing is read and the stream is not exhausted, so the caller moves on to data
    // frames that carry the rest.
    if (most == 0)
        return chunk{0, false};
    from.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(most));
    auto const count = static_cast<std::size_t>(std::max<std::streamsize>(from.gcount(), 0));
    // A short read marks the last chunk; a stream holding exactly `most` bytes is not exhausted
    // yet, and its next take returns 0 bytes.
    return chunk{count, count < most};
}

// Writes the header-length word and the header into `frame`; `length` is
// the header's length H (the header stream's put position).
int kftp_tcpip_controller::put_header(message_frame& frame, std::stringstream& header,
                                      std::size_t& length)
{
    auto const put = header.tellp();
    length = put > 0 ? static_cast<std::size_t>(put) : 0;
    if (length > max_header)
        return header_too_long;
    put_u16(frame.payload(), static_cast<std::uint32_t>(length));
    take(header, frame.payload() + 2, length);
    return 0;
}

int kftp_tcpip_controller::send(message_frame& frame, std::size_t length)
{
    return write_(reinterpret_cast<char*>(frame.bytes), length, context_, timeout_ms_);
}

// A frame after which a cancellation is acknowledged to the device.
int kftp_tcpip_controller::send_cancellable(message_frame& frame, std::size_t length)
{
    auto const result = send(frame, length);
    if (result == result_cancelled)
        send_acknowledgement(ack_cancelled);
    return result;
}

int kftp_tcpip_controller::send_acknowledgement(unsigned code)
{
    unsigned char ack[4] = {0, 0, 0, 0};
    put_u16(ack + 2, code);
    return write_(reinterpret_cast<char*>(ack), sizeof ack, context_, timeout_ms_);
}

int kftp_tcpip_controller::read_acknowledgement()
{
    acknowledgement_frame ack;
    ack.clear();
    if (auto const result = read_acknowledgement_(ack, context_, timeout_ms_))
        return result;
    // Only an acknowledgement whose first byte has bit 0 set carries a code, and a nonzero code
    // becomes the operation's result.
    if (ack.has_code() && ack.code() != 0)
        return ack.code();
    return 0;
}

int kftp_tcpip_controller::read(std::stringstream& header, std::ostream& out)
{
    auto& frame = *first_;
    frame.clear();
    std::size_t length = 0;
    if (auto const result = put_header(frame, header, length))
        return result;
    // L covers the length field and the header: with H = 10 the word is 48 and 14 bytes go out.
    frame.set_word(static_cast<std::uint32_t>(length + 2) << 2);
    if (auto const result = send(frame, 4 + length))
        return result;
    return receive(out);
}

int kftp_tcpip_controller::write(std::stringstream& header, std::istream& data)
{
    auto& frame = *first_;
    frame.clear();
    std::size_t length = 0;
    if (auto const result = put_header(frame, header, length))
        return result;
    if (!corrected_protocol_) {
        // The word claims a full first frame while only the 4 + H header bytes are sent; the data
        // follow in data frames after the device acknowledges.
        frame.set_word(full_first_word);
        if (auto const result = send(frame, 4 + length))
            return result;
    } else {
        // The data fill the rest of the frame: with H = 100, up to 16,281 bytes, which makes L at
        // most 16,383.
        auto const taken = take(data, frame.payload() + 2 + length, max_header - length);
        frame.set_word(static_cast<std::uint32_t>(length + taken.count + 2) << 2);
        // All data fit the first frame, so no acknowledgement is awaited and the response is read
        // and dropped.
        if (taken.exhausted) {
            if (auto const result = send(frame, 4 + length + taken.count))
                return result;
            return receive_dropped();
        }
        if (auto const result = send_cancellable(frame, 4 + length + taken.count))
            return result;
    }
    if (auto const result = read_acknowledgement())
        return result;
    return send_data_and_receive(data);
}

// The data frames of a write-type request: full frames, each acknowledged,
// then a last frame (possibly empty) that is not.
int kftp_tcpip_controller::send_data_and_receive(std::istream& data)
{
    auto& frame = *data_;
    for (;;) {
        frame.clear_head();
        auto const taken = take(data, frame.payload(), full_payload);
        if (taken.exhausted) {
            // The last frame keeps the continuation bit; when the data were a multiple of 16,383
            // bytes it carries nothing and is only 2 bytes long.
            frame.set_word((static_cast<std::uint32_t>(taken.count) << 2) | continuation_bit);
            if (auto const result = send(frame, taken.count + 2))
                return result;
            return receive_dropped();
        }
        frame.set_word(full_data_word);
        if (auto const result = send_cancellable(frame, full_payload + 2))
            return result;
        if (auto const result = read_acknowledgement())
            return result;
    }
}

int kftp_tcpip_controller::receive_dropped()
{
    std::stringstream scratch;
    return receive(scratch);
}

int kftp_tcpip_controller::query(int id, std::istream& params, std::ostream& out)
{
    auto& frame = *first_;
    frame.clear();
    auto const taken = take(params, frame.payload() + 3, query_params_in_first);
    // The field counts the id byte plus the parameters and is flagged with the query bit: id 7
    // with 5 parameter bytes gives 0x8006, word 32 (L = 8) and 10 bytes sent.
    put_u16(frame.payload(), static_cast<std::uint32_t>(taken.count + 1) | query_bit);
    frame.payload()[2] = static_cast<unsigned char>(id & 0xFF);
    frame.set_word(taken.exhausted ? static_cast<std::uint32_t>(taken.count + 3) << 2 : full_first_word);
    if (auto const result = send(frame, taken.count + 5))
        return result;
    // Unlike write, every later query frame, the last included, is sent cancellable and awaits an
    // acknowledgement before the response is read.
    if (!taken.exhausted) {
        if (auto const result = read_acknowledgement())
            return result;
        auto& more = *data_;
        for (bool exhausted = false; !exhausted;) {
            more.clear_head();
            auto const next = take(params, more.payload(), full_payload);
            exhausted = next.exhausted;
            more.set_word(exhausted ? (static_cast<std::uint32_t>(next.count) << 2) | continuation_bit
                                    : full_data_word);
            if (auto const result = send_cancellable(more, next.count + 2))
                return result;
            if (auto const result = read_acknowledgement())
                return result;
        }
    }
    return receive(out);
}

int kftp_tcpip_controller::advertise(int id, std::istream& params)
{
    auto& frame = *first_;
    frame.clear();
    // Parameters beyond 16,382 bytes stay unread, because a notification is a single frame.
    auto const taken = take(params, frame.payload() + 1, notification_params);
    frame.set_word((static_cast<std::uint32_t>(taken.count + 1) << 2) | notification_bit);
    frame.payload()[0] = static_cast<unsigned char>(id & 0xFF);
    return send(frame, taken.count + 3);
}

int kftp_tcpip_controller::receive(std::ostream& out)
{
    auto& frame = *response_;
    frame.clear_head();
    if (auto const result = read_frame_(frame, context_, timeout_ms_)) {
        if (result == result_cancelled)
            send_acknowledgement(ack_cancelled);
        return result;
    }
    if (frame.continuation()) {
        // A response must begin with a first frame; otherwise the device is told of a checksum
        // failure and that code is returned.
        send_acknowledgement(result_continuation_first);
        return result_continuation_first;
    }
    for (;;) {
        auto const length = frame.length();
        if (length == 0)
            return frame.status();
        out.write(reinterpret_cast<char const*>(frame.payload()), static_cast<std::streamsize>(length));
        // A frame shorter than 16,383 bytes ends the response; a full one is acknowledged with
        // code 0 before the next is read.
        if (length != full_payload)
            return 0;
        if (auto const result = send_acknowledgement(ack_go_on)) {
            if (result == result_cancelled)
                send_acknowledgement(ack_cancelled);
            return result;
        }
        frame.clear_head();
        if (auto const result = read_frame_(frame, context_, timeout_ms_))
            return result;
    }
}
