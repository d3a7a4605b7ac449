#pragma once
#include <functional>
#include <ostream>

#include "kelvo/usb/hid_report.hpp"

namespace kelvo {
namespace usb {

// Collects a device response from its frames into the caller's stream: the
// first frame carries counter 0 and the 16-bit status (bytes 3-4), data
// follows from byte 5; continuation frames carry data from byte 3; the last
// frame (bit 0 clear) ends in a footer byte (0 complete, 1 error code in the
// two bytes before it).
class hid_response_assembler {
public:
    // Receives the next response frame (acknowledging it as the framing
    // requires); throws on failure.
    using receive_frame = std::function<void(hid_report&)>;
    // Sends the stop acknowledgement for an offending frame.
    using abort_frame = std::function<void(hid_report const&)>;

    hid_response_assembler(receive_frame receive, abort_frame abort);

    // Returns the status: 0 with the data written to `out`, or the device's
    // error code. Malformed responses throw kelvo::bad_response or
    // kelvo::checksum_failure, a stream that refuses data
    // kelvo::stream_failure.
    int assemble(std::ostream& out);

private:
    int finish(hid_report const& last, unsigned start, std::ostream& out);
    [[noreturn]] void reject(hid_report const& offending, std::uint8_t expected);

    receive_frame receive_;
    abort_frame abort_;
};

}  // namespace usb
}  // namespace kelvo
