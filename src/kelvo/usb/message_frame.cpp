/*
 * Writes and reads a frame's header and little-endian payload words in its buffer, which the
 * constructor zero-fills to header plus capacity.
 */
#include "kelvo/usb/message_frame.hpp"

namespace kelvo {
namespace usb {

message_frame::message_frame(std::size_t capacity) : bytes_(header_size + capacity, '\0') {}

void message_frame::set_header(std::uint8_t flags, std::size_t length)
{
    bytes_[0] = char(flags);
    // Low byte first, e.g. a length of 513 stores 0x01 then 0x02.
    bytes_[1] = char(length & 0xFF);
    bytes_[2] = char((length >> 8) & 0xFF);
}

void message_frame::set_word(std::size_t offset, unsigned value)
{
    payload()[offset] = char(value & 0xFF);
    payload()[offset + 1] = char((value >> 8) & 0xFF);
}

unsigned message_frame::word(std::size_t offset) const
{
    // Bytes are cast to uint8_t so a char above 0x7F is not sign-extended; e.g. 0x34, 0x12 give
    // 0x1234.
    return unsigned(std::uint8_t(payload()[offset])) | unsigned(std::uint8_t(payload()[offset + 1])) << 8;
}

}  // namespace usb
}  // namespace kelvo
