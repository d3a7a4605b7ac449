/*
 * Moves a file to or from a device over a SOCK_SEQPACKET socket as kftp requests, one HID report
 * per datagram. A report holds the report id, a header byte (the length and the more flag), a
 * counter byte and then the message bytes. The first report of a message also holds the header's
 * size as a word at byte 3, so its message bytes start at byte 5 rather than byte 3. Every full
 * report is acknowledged before the next one, by the device when sending and by this client when
 * receiving.
 */
#include "bare_hid_client.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "kelvo/core/kftp_operation.hpp"
#include "kftp_request.pb.h"

namespace {

using kelvo::usb::hid_report;

// The frame header of a device's acknowledgement (length 1, "acknowledge").
constexpr std::uint8_t acknowledgement = 0x05;

// Message bytes that a report carries from `start` on: a full one (more
// follows), or a last one, which keeps a byte for the cancel flag.
std::size_t full_room(std::size_t start)
{
    return hid_report::size - start;
}

// A header followed by data, read as one message without joining them.
struct message_view {
    std::string const& header;
    char const* data;
    std::size_t data_size;

    std::size_t size() const { return header.size() + data_size; }
    void copy(std::uint8_t* into, std::size_t from, std::size_t count) const
    {
        // The range may straddle both parts: with a 4-byte header, from 2 and count 5 take header
        // bytes 2 and 3, then data bytes 0 to 2.
        for (; count > 0 && from < header.size(); --count)
            *into++ = std::uint8_t(header[from++]);
        if (count > 0)
            std::memcpy(into, data + (from - header.size()), count);
    }
};

}  // namespace

bare_hid_client::bare_hid_client(int fd) : fd_(fd)
{
}

bare_hid_client::~bare_hid_client()
{
    ::close(fd_);
}

void bare_hid_client::send_report(hid_report const& report)
{
    if (::send(fd_, report.bytes.data(), hid_report::size, MSG_NOSIGNAL) != ssize_t(hid_report::size))
        throw std::runtime_error("bare HID client: send failed");
    ++reports_;
}

void bare_hid_client::receive_report(hid_report& report)
{
    if (::recv(fd_, report.bytes.data(), hid_report::size, 0) <= 0)
        throw std::runtime_error("bare HID client: receive failed");
    ++reports_;
}

// The header and the data as one message: frames of `full_room` bytes, each
// acknowledged, and a last frame whose cancel byte is 0.
void bare_hid_client::send_message(std::string const& header, char const* data, std::size_t size)
{
    message_view const message{header, data, size};
    hid_report report;
    report[0] = hid_report::report_id;
    report.set_word(3, unsigned(header.size()));
    std::size_t start = 5;
    std::size_t sent = 0;
    for (std::uint8_t counter = 0;; ++counter) {
        report[2] = counter;
        std::size_t const left = message.size() - sent;
        // This branch is taken only when the data leave room for the cancel byte; data that
        // exactly fill a report go out as a full report, followed by an empty last one.
        if (left < full_room(start)) {
            message.copy(report.bytes.data() + start, sent, left);
            report[start + left] = 0;
            // The length counts the bytes from byte 2 up to the cancel byte: start 5 with 10 data
            // bytes puts the cancel byte at 15 and gives a length of 14.
            report.set_header(unsigned(start + left - 1), false, false);
            return send_report(report);
        }
        message.copy(report.bytes.data() + start, sent, full_room(start));
        report.set_header(hid_report::max_length, true, false);
        sent += full_room(start);
        send_report(report);
        hid_report ack;
        receive_report(ack);
        if (ack[1] != acknowledgement)
            throw std::runtime_error("bare HID client: the device refused a frame");
        // Later reports drop the header-size word, so their message starts at byte 3.
        start = 3;
    }
}

std::size_t bare_hid_client::receive_response(char* into, std::size_t capacity)
{
    hid_report report;
    std::size_t size = 0;
    for (std::size_t start = 5;; start = 3) {
        receive_report(report);
        if (start == 5 && report.word(3) != 0)
            throw std::runtime_error("bare HID client: the device answered with a status");
        bool const more = report.more();
        // A last report's count leaves out its cancel byte, mirroring send_message: a length of 14
        // from start 5 gives 10.
        std::size_t const count = more ? full_room(start) : report.length() + 1 - start;
        if (into != nullptr) {
            if (size + count > capacity)
                throw std::runtime_error("bare HID client: the file is larger than its buffer");
            std::memcpy(into + size, report.bytes.data() + start, count);
        }
        size += count;
        if (!more)
            return size;
        hid_report ack;
        ack[0] = hid_report::report_id;
        ack[1] = acknowledgement;
        // The acknowledgement echoes the counter of the report it answers.
        ack[2] = report.counter();
        send_report(ack);
    }
}

std::size_t bare_hid_client::read_file(std::string const& path, char* into, std::size_t capacity)
{
    send_message(kelvo::core::operation_header(protocol::PbKFtpOperation::GET, path).str(), nullptr, 0);
    return receive_response(into, capacity);
}

void bare_hid_client::write_file(std::string const& path, char const* bytes, std::size_t size)
{
    send_message(kelvo::core::operation_header(protocol::PbKFtpOperation::PUT, path).str(), bytes, size);
    receive_response(nullptr, 0);
}
