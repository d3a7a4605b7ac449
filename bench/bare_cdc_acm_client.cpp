/*
 * Moves a file to or from a device over a CDC-ACM tty as kftp requests, in lock step. Each frame
 * is a 3-byte header (a flags byte, then a little-endian length) followed by its payload, and all
 * of it is built in frame_, which also takes any received payload that the caller drops. A first
 * frame carries a length word and the request header. Each more_data frame is acknowledged before
 * the next one is sent, in either direction.
 */
#include "bare_cdc_acm_client.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

#include "kelvo/core/kftp_operation.hpp"
#include "kelvo/usb/message_frame.hpp"
#include "kftp_request.pb.h"

namespace {

using kelvo::usb::message_frame;

constexpr std::size_t header_size = message_frame::header_size;
constexpr std::size_t most_per_frame = message_frame::max_continuation;

unsigned flags(bool first, message_frame::kind_t kind)
{
    return message_frame::flags(first, false, kind);
}

// The frame kind sits in bits 2 and 3 of the flags byte, so flags 0x0C give kind 3.
unsigned kind_of(unsigned frame_flags)
{
    return (frame_flags >> 2) & 3;
}

}  // namespace

bare_cdc_acm_client::bare_cdc_acm_client(int tty) : tty_(tty)
{
}

bare_cdc_acm_client::~bare_cdc_acm_client()
{
    ::close(tty_);
}

void bare_cdc_acm_client::write_all(char const* bytes, std::size_t size)
{
    while (size > 0) {
        auto const put = ::write(tty_, bytes, size);
        if (put <= 0)
            throw std::runtime_error("bare CDC-ACM client: write failed");
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
}

void bare_cdc_acm_client::read_all(char* into, std::size_t size)
{
    while (size > 0) {
        auto const got = ::read(tty_, into, size);
        if (got <= 0)
            throw std::runtime_error("bare CDC-ACM client: read failed");
        into += got;
        size -= static_cast<std::size_t>(got);
    }
}

void bare_cdc_acm_client::send_frame(unsigned frame_flags, std::size_t length)
{
    // The payload must already sit after the header in frame_. The length goes low byte first, so
    // 300 is written as 0x2C, 0x01.
    frame_[0] = char(frame_flags);
    frame_[1] = char(length & 0xFF);
    frame_[2] = char(length >> 8);
    write_all(frame_, header_size + length);
    ++frames_;
}

unsigned bare_cdc_acm_client::receive_frame(char* into, std::size_t capacity, std::size_t& length)
{
    unsigned char head[header_size];
    read_all(reinterpret_cast<char*>(head), header_size);
    length = head[1] | (std::size_t(head[2]) << 8);
    // The size is checked before the payload is read, so a frame larger than its target throws
    // instead of writing past it.
    if (length > capacity)
        throw std::runtime_error("bare CDC-ACM client: a frame larger than its buffer");
    read_all(into != nullptr ? into : frame_ + header_size, length);
    ++frames_;
    return head[0];
}

void bare_cdc_acm_client::send_acknowledgement()
{
    send_frame(flags(false, message_frame::acknowledgement), 0);
}

void bare_cdc_acm_client::expect_acknowledgement()
{
    std::size_t length = 0;
    auto const got = receive_frame(nullptr, sizeof frame_ - header_size, length);
    if (kind_of(got) != message_frame::acknowledgement)
        throw std::runtime_error("bare CDC-ACM client: the device refused a frame");
}

std::size_t bare_cdc_acm_client::receive_response(char* into, std::size_t capacity)
{
    std::size_t size = 0;
    for (;;) {
        std::size_t length = 0;
        char* const target = into != nullptr ? into + size : nullptr;
        // Each frame lands after the data already read and gets only the room still left. Without
        // a target, every payload reuses frame_ and is counted but dropped.
        std::size_t const room = into != nullptr ? capacity - size : sizeof frame_ - header_size;
        auto const got = receive_frame(target, room, length);
        auto const kind = kind_of(got);
        if (kind == message_frame::status)
            throw std::runtime_error("bare CDC-ACM client: the device answered with a status");
        size += length;
        // A more_data frame is acknowledged so that the device sends the next one; any other kind
        // that is not a status ends the response.
        if (kind != message_frame::more_data)
            return size;
        send_acknowledgement();
    }
}

std::size_t bare_cdc_acm_client::put_request_header(int command, std::string const& path)
{
    auto const header = kelvo::core::operation_header(command, path).str();
    char* const payload = frame_ + header_size;
    payload[0] = char(header.size() & 0xFF);
    // The length word keeps 15 bits with its top bit cleared, so a header of 40 bytes gives 0x28,
    // 0x00.
    payload[1] = char((header.size() >> 8) & 0x7F);
    std::memcpy(payload + 2, header.data(), header.size());
    return header.size();
}

std::size_t bare_cdc_acm_client::read_file(std::string const& path, char* into, std::size_t capacity)
{
    send_frame(flags(true, message_frame::last_data), 2 + put_request_header(protocol::PbKFtpOperation::GET, path));
    return receive_response(into, capacity);
}

// The first frame carries the header and the first data; every frame that
// its read filled is `more_data` and acknowledged.
void bare_cdc_acm_client::write_file(std::string const& path, char const* bytes, std::size_t size)
{
    std::size_t const header = put_request_header(protocol::PbKFtpOperation::PUT, path);
    char* const payload = frame_ + header_size;
    std::size_t const asked = message_frame::max_request_header - header;
    std::size_t sent = std::min(asked, size);
    std::memcpy(payload + 2 + header, bytes, sent);
    // more is true when the data fill the room exactly, so a file of just that size is still
    // followed by an empty last_data frame. The continuation frames repeat this rule with
    // most_per_frame.
    bool more = sent == asked;
    send_frame(flags(true, more ? message_frame::more_data : message_frame::last_data), 2 + header + sent);
    while (more) {
        expect_acknowledgement();
        std::size_t const count = std::min(most_per_frame, size - sent);
        // Continuation payloads start right after the frame header, over the request header that
        // has already been sent.
        std::memcpy(payload, bytes + sent, count);
        sent += count;
        more = count == most_per_frame;
        send_frame(flags(false, more ? message_frame::more_data : message_frame::last_data), count);
    }
    receive_response(nullptr, 0);
}
