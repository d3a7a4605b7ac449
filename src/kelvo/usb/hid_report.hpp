#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvo {
namespace usb {

// One 64-byte HID report of the kftp link. Byte 0 is the report id, byte 1
// the header (bits 7..2 the valid length L counted from byte 2, bit 0 "more
// follows / acknowledge me", bit 1 "notification"), byte 2 the ring counter
// and bytes 3..L+1 the contents.
struct hid_report {
    static constexpr std::size_t size = 64;
    static constexpr std::uint8_t report_id = 1;
    // The most bytes that the length field can cover (counter included).
    static constexpr unsigned max_length = 62;

    std::array<std::uint8_t, size> bytes{};

    std::uint8_t& operator[](std::size_t i) { return bytes[i]; }
    std::uint8_t operator[](std::size_t i) const { return bytes[i]; }

    void clear() { bytes.fill(0); }

    std::uint8_t header() const { return bytes[1]; }
    unsigned length() const { return bytes[1] >> 2; }
    bool more() const { return (bytes[1] & 0x01) != 0; }
    bool notification() const { return (bytes[1] & 0x02) != 0; }
    std::uint8_t counter() const { return bytes[2]; }
    // The 16-bit little-endian value at byte `at`.
    unsigned word(std::size_t at) const { return bytes[at] | (unsigned(bytes[at + 1]) << 8); }

    void set_header(unsigned length, bool more, bool notification)
    {
        bytes[1] = std::uint8_t((length << 2) | (notification ? 0x02 : 0) | (more ? 0x01 : 0));
    }
    void set_word(std::size_t at, unsigned value)
    {
        bytes[at] = std::uint8_t(value & 0xFF);
        bytes[at + 1] = std::uint8_t((value >> 8) & 0xFF);
    }
};

}  // namespace usb
}  // namespace kelvo
