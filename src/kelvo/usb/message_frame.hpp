#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvo {
namespace usb {

// One frame of kftp over a CDC-ACM tty: a flags byte (bit 0 `first`, bit 1
// `notification`, bits 2-3 the kind), the payload length as 16-bit
// little-endian, then the payload. The frame owns its buffer.
class message_frame {
public:
    enum kind_t : std::uint8_t { status = 0, last_data = 1, acknowledgement = 2, more_data = 3 };

    static constexpr std::uint8_t first_bit = 0x01;
    static constexpr std::uint8_t notification_bit = 0x02;
    static constexpr std::size_t header_size = 3;
    static constexpr std::size_t max_payload = 65535;
    // Limits of the frames the host builds.
    static constexpr std::size_t max_request_header = 507;
    static constexpr std::size_t max_continuation = 509;
    static constexpr std::size_t max_query_params = 509;
    static constexpr std::size_t max_notification_params = 508;
    // A host frame is at most this long (a query frame with 509 parameter
    // bytes).
    static constexpr std::size_t max_host_frame = header_size + 2 + max_query_params;

    static constexpr std::uint8_t flags(bool first, bool notification, kind_t kind)
    {
        return std::uint8_t((first ? first_bit : 0) | (notification ? notification_bit : 0) | (kind << 2));
    }

    // A frame whose payload holds up to `capacity` bytes.
    explicit message_frame(std::size_t capacity = max_payload);

    void set_header(std::uint8_t flags, std::size_t length);

    std::uint8_t flags() const { return std::uint8_t(bytes_[0]); }
    std::size_t length() const { return std::uint8_t(bytes_[1]) | std::size_t(std::uint8_t(bytes_[2])) << 8; }
    bool first() const { return flags() & first_bit; }
    bool notification() const { return flags() & notification_bit; }
    kind_t kind() const { return kind_t((flags() >> 2) & 3); }

    // The whole frame (header and payload) and its size.
    char* data() { return bytes_.data(); }
    char const* data() const { return bytes_.data(); }
    std::size_t size() const { return header_size + length(); }
    char* payload() { return bytes_.data() + header_size; }
    char const* payload() const { return bytes_.data() + header_size; }
    std::size_t capacity() const { return bytes_.size() - header_size; }

    // A 16-bit little-endian word in the payload.
    void set_word(std::size_t offset, unsigned value);
    unsigned word(std::size_t offset) const;

private:
    std::vector<char> bytes_;
};

}  // namespace usb
}  // namespace kelvo
