/*
 * Reads one response into `out` through the receive callback. The first frame carries a 16-bit
 * status at bytes 3..4, and a non-zero status is returned at once. Otherwise frames with the more
 * bit are appended while their counters run 0, 1, 2 and so on, and finish() interprets the last
 * frame's footer. Malformed frames throw `bad_response`, `checksum_failure` or `stream_failure`.
 * The frames rejected here or in reject() are first handed to `abort_`; those rejected in finish()
 * are not.
 */
#include "kelvo/usb/hid_response_assembler.hpp"

#include <utility>

#include "kelvo/bad_response.hpp"
#include "kelvo/checksum_failure.hpp"
#include "kelvo/stream_failure.hpp"
#include "kelvo/trace.hpp"

namespace kelvo {
namespace usb {
namespace {

char const source[] = "src/kelvo/usb/hid_response_assembler";

// Writes bytes [from, to) of the frame; a range that ends before it starts
// (a frame too short for its own fields) counts as refused data.
void append(std::ostream& out, hid_report const& frame, unsigned from, unsigned to)
{
    if (to < from)
        throw stream_failure();
    if (to > from && !out.write(reinterpret_cast<char const*>(frame.bytes.data() + from), std::streamsize(to - from)))
        throw stream_failure();
}

}  // namespace

hid_response_assembler::hid_response_assembler(receive_frame receive, abort_frame abort)
    : receive_(std::move(receive)), abort_(std::move(abort))
{
}

int hid_response_assembler::assemble(std::ostream& out)
{
    hid_report frame;
    receive_(frame);
    // A length of 3 is the least that covers the counter and the two status bytes.
    if (frame.length() < 3) {
        abort_(frame);
        throw bad_response("Expected preceding error code or 0 in response.");
    }
    if (int status = int(frame.word(3)))
        return status;
    // The first frame's contents begin after the status; continuation frames begin straight after
    // the counter.
    unsigned start = 5;
    std::uint8_t expected = 0;
    while (frame.length() > 0 && frame.counter() == expected && frame.more()) {
        append(out, frame, start, frame.length() + 2);
        frame.clear();
        receive_(frame);
        ++expected;
        start = 3;
    }
    // The loop also stops at an empty frame or a counter mismatch. Only those cases go to
    // reject(); a frame without the more bit is the last one.
    if (frame.length() == 0 || frame.counter() != expected)
        reject(frame, expected);
    return finish(frame, start, out);
}

int hid_response_assembler::finish(hid_report const& last, unsigned start, std::ostream& out)
{
    unsigned const length = last.length();
    // A length of 1 covers only the counter and leaves no byte for the footer.
    if (length == 1)
        throw bad_response("Expected message footer.");
    unsigned const footer = last[length + 1];
    if (footer > 1)
        throw bad_response("Unknown message footer flags.");
    if (footer == 0) {
        append(out, last, start, length + 1);
        return 0;
    }
    // The error code needs two bytes between the frame's fields and the footer.
    if (length < start + 1)
        throw bad_response("Expected error code in message footer.");
    // The code is the word just before the footer. Example: with start 3, length 4 puts the code
    // at bytes 3..4 and the footer at 5.
    int const code = int(last.word(length - 1));
    if (code == 0)
        tracef(source, __LINE__,
               "int kelvo::usb::hid_response_assembler::finish(const kelvo::usb::hid_report &, unsigned int, "
               "std::ostream &)",
               "%s", "Expected non-zero error code.");
    // When the footer is 1, that frame's contents are never written to `out`; only the code is
    // returned.
    return code;
}

void hid_response_assembler::reject(hid_report const& offending, std::uint8_t expected)
{
    abort_(offending);
    if (offending.length() == 0)
        throw bad_response("Expected ring counter.");
    if (offending.counter() == expected)
        throw stream_failure();
    throw checksum_failure("Ring counter mismatch.");
}

}  // namespace usb
}  // namespace kelvo
