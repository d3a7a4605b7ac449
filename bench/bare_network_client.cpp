/*
 * Moves a file to or from a device over one IPv6 TCP connection as kftp requests. After the
 * greeting line, each frame is a little-endian word holding the length shifted left by two,
 * followed by the payload; the word's low bits carry flags, with bit 0 set on this client's
 * continuation frames. A frame of exactly full bytes means more follows and is acknowledged with
 * four bytes. A zero-length frame is followed by a two-byte status.
 */
#include "bare_network_client.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "kelvo/core/kftp_operation.hpp"
#include "kftp_request.pb.h"

namespace {

// 16383 is the largest length that fits above the two flag bits, since 16383 << 2 is 65532.
// header_room leaves two bytes for the header-size word.
constexpr std::size_t full = 16383;
constexpr std::size_t header_room = full - 2;

void put_u16(unsigned char* at, std::size_t value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

std::string header_of(int command, std::string const& path)
{
    return kelvo::core::operation_header(command, path).str();
}

}  // namespace

bare_network_client::bare_network_client(std::string const& address, std::uint16_t port)
{
    sockaddr_in6 peer{};
    peer.sin6_family = AF_INET6;
    peer.sin6_port = htons(port);
    if (inet_pton(AF_INET6, address.c_str(), &peer.sin6_addr) != 1)
        throw std::runtime_error("bare client: no IPv6 address: " + address);
    socket_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int const on = 1;
    // With Nagle's delay turned off, the small frames and acknowledgements go out at once instead
    // of waiting for more data.
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0)
        throw std::runtime_error(std::string("bare client: no connection: ") + std::strerror(errno));
    skip_greeting();
}

bare_network_client::~bare_network_client()
{
    ::close(socket_);
}

void bare_network_client::skip_greeting()
{
    // The greeting is read one byte at a time so that no byte of the first frame is taken with it.
    for (char byte = 0; byte != '\n';)
        receive_all(&byte, 1);
}

void bare_network_client::send_all(void const* bytes, std::size_t size)
{
    auto const* next = static_cast<char const*>(bytes);
    while (size > 0) {
        auto const sent = ::send(socket_, next, size, MSG_NOSIGNAL);
        if (sent <= 0)
            throw std::runtime_error("bare client: send failed");
        next += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

void bare_network_client::receive_all(void* into, std::size_t size)
{
    auto* next = static_cast<char*>(into);
    while (size > 0) {
        auto const got = ::recv(socket_, next, size, 0);
        if (got <= 0)
            throw std::runtime_error("bare client: receive failed");
        next += got;
        size -= static_cast<std::size_t>(got);
    }
}

std::uint16_t bare_network_client::receive_word()
{
    unsigned char word[2];
    receive_all(word, 2);
    return static_cast<std::uint16_t>(word[0] | (word[1] << 8));
}

void bare_network_client::expect_acknowledgement()
{
    unsigned char ack[4];
    receive_all(ack, 4);
    // A frame counts as refused only when bit 0 of the first byte is set and byte 2 or 3 is not
    // zero; any other four bytes pass.
    if ((ack[0] & 1) != 0 && (ack[2] | ack[3]) != 0)
        throw std::runtime_error("bare client: the device refused a frame");
}

void bare_network_client::send_acknowledgement()
{
    unsigned char const ack[4] = {0, 0, 0, 0};
    send_all(ack, sizeof ack);
}

void bare_network_client::expect_status()
{
    for (;;) {
        auto const length = receive_word() >> 2;
        if (length == 0) {
            unsigned char status[2];
            receive_all(status, 2);
            if ((status[0] | status[1]) != 0)
                throw std::runtime_error("bare client: the device answered with a status");
            return;
        }
        receive_all(frame_, length);
        // A data frame shorter than full ends the answer without a status frame.
        if (length != full)
            return;
        send_acknowledgement();
    }
}

std::size_t bare_network_client::read_file(std::string const& path, char* into, std::size_t capacity)
{
    auto const header = header_of(protocol::PbKFtpOperation::GET, path);
    // The first frame's length includes the header-size word: a 20-byte header gives 22 << 2 = 88,
    // sent as 0x58, 0x00.
    put_u16(frame_, (header.size() + 2) << 2);
    put_u16(frame_ + 2, header.size());
    std::memcpy(frame_ + 4, header.data(), header.size());
    send_all(frame_, 4 + header.size());
    std::size_t size = 0;
    for (;;) {
        auto const length = receive_word() >> 2;
        if (length == 0) {
            unsigned char status[2];
            // The status bytes are read to keep the stream in step, but they are not checked here.
            receive_all(status, 2);
            return size;
        }
        if (size + length > capacity)
            throw std::runtime_error("bare client: the file is larger than its buffer");
        receive_all(into + size, length);
        size += length;
        if (length != full)
            return size;
        send_acknowledgement();
    }
}

void bare_network_client::write_file(std::string const& path, char const* bytes, std::size_t size)
{
    auto const header = header_of(protocol::PbKFtpOperation::PUT, path);
    std::size_t const first = std::min(size, header_room - header.size());
    put_u16(frame_ + 2, header.size());
    std::memcpy(frame_ + 4, header.data(), header.size());
    std::memcpy(frame_ + 4 + header.size(), bytes, first);
    std::size_t const length = 2 + header.size() + first;
    bool const more = first < size;
    // When more follows, length already equals full: a 30-byte header leaves room for 16351 data
    // bytes, and 2 + 30 + 16351 is 16383.
    put_u16(frame_, (more ? full : length) << 2);
    send_all(frame_, 2 + length);
    if (!more)
        return expect_status();
    expect_acknowledgement();
    for (std::size_t sent = first;;) {
        std::size_t const count = std::min(full, size - sent);
        // A remainder that is a multiple of full ends with an empty frame whose word is 1.
        bool const last = count < full;
        put_u16(frame_, (count << 2) | 1);
        std::memcpy(frame_ + 2, bytes + sent, count);
        send_all(frame_, 2 + count);
        sent += count;
        if (last)
            return expect_status();
        expect_acknowledgement();
    }
}
