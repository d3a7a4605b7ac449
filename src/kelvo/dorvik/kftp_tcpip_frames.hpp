#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kftp_error.pb.h"

// The frames of kftp over TCP. Every multi-byte field is little-endian.
//
// A message frame starts with its frame word: bits 2-15 hold the payload
// length L (0 to 16,383), bit 1 marks a host-to-device notification and
// bit 0 every frame of a message after its first. A full frame (L = 16,383)
// promises that more frames of the same message follow.
namespace kftp_tcpip {

constexpr std::size_t full_payload = 16383;
constexpr std::size_t word_size = 2;
constexpr std::size_t frame_capacity = 16386;

constexpr std::uint16_t continuation_bit = 0x0001;
constexpr std::uint16_t notification_bit = 0x0002;
constexpr std::uint16_t query_bit = 0x8000;

// Results of the codec and of its callbacks besides 0 and the device's own
// status codes: a wait that timed out, a cancelled exchange, and a response
// that began with a continuation frame (which the host reports to the
// device as a checksum failure).
constexpr int result_timed_out = 220;
constexpr int result_cancelled = 440;
constexpr int result_continuation_first = protocol::CHECKSUM_FAILURE;

inline std::uint16_t get_u16(unsigned char const* at)
{
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline void put_u16(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

struct message_frame {
    unsigned char bytes[frame_capacity];

    void clear() { std::memset(bytes, 0, sizeof bytes); }
    // Clears the frame word and the status bytes only: enough before a frame
    // is read or filled, without writing 16 KiB per frame.
    void clear_head() { std::memset(bytes, 0, word_size + 2); }
    std::uint16_t word() const { return get_u16(bytes); }
    void set_word(std::uint32_t word) { put_u16(bytes, word); }
    std::size_t length() const { return word() >> 2; }
    bool continuation() const { return (word() & continuation_bit) != 0; }
    unsigned char* payload() { return bytes + word_size; }
    unsigned char const* payload() const { return bytes + word_size; }
    // The code of a status frame (L = 0).
    std::uint16_t status() const { return get_u16(bytes + word_size); }
};

struct acknowledgement_frame {
    unsigned char bytes[4];

    void clear() { std::memset(bytes, 0, sizeof bytes); }
    bool has_code() const { return (bytes[0] & 0x01) != 0; }
    std::uint16_t code() const { return get_u16(bytes + 2); }
};

}  // namespace kftp_tcpip
