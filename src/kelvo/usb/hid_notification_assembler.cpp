/*
 * Rebuilds device notifications from frames. assemble() checks each frame's ring counter against
 * 0, 1, 2 and so on, appends the contents of every frame that has the more bit set, and fetches
 * the next frame through the caller's callback. finish() then checks the last frame's footer and
 * appends that frame's contents. Malformed input is traced and marked by failing `params`; only a
 * failed read makes assemble() return non-zero, and that value is the read's error.
 */
#include "kelvo/usb/hid_notification_assembler.hpp"

#include "kelvo/trace.hpp"

namespace kelvo {
namespace usb {
namespace {

char const source[] = "src/kelvo/usb/hid_notification_assembler";
char const assemble_function[] =
    "static int kelvo::usb::hid_notification_assembler::assemble(const kelvo::usb::hid_report &, const "
    "kelvo::usb::hid_notification_assembler::next_frame &, int &, std::stringstream &)";
char const finish_function[] =
    "static bool kelvo::usb::hid_notification_assembler::finish(const kelvo::usb::hid_report &, unsigned int, "
    "std::stringstream &)";

void append(std::stringstream& params, hid_report const& frame, unsigned from, unsigned to)
{
    if (to > from)
        params.write(reinterpret_cast<char const*>(frame.bytes.data() + from), std::streamsize(to - from));
}

}  // namespace

int hid_notification_assembler::assemble(hid_report const& first, next_frame const& next, int& id,
                                         std::stringstream& params)
{
    // A length below 2 cannot cover both the counter at byte 2 and the id at byte 3.
    if (first.length() < 2) {
        tracef(source, __LINE__, assemble_function, "%s", "Expected notification header. Frame discarded.");
        params.setstate(std::ios::failbit);
        return 0;
    }
    id = first[3];
    hid_report frame = first;
    unsigned start = 4;
    // `start` is 4 in the first frame, because the id takes byte 3, and 3 in every continuation
    // frame.
    for (std::uint8_t expected = 0;; ++expected, start = 3) {
        if (frame.length() == 0) {
            tracef(source, __LINE__, assemble_function, "%s", "Expected ring counter. Notification discarded.");
            params.setstate(std::ios::failbit);
            return 0;
        }
        if (frame.counter() != expected) {
            tracef(source, __LINE__, assemble_function, "%s", "Ring counter mismatch. Notification discarded.");
            params.setstate(std::ios::failbit);
            return 0;
        }
        if (!frame.more())
            break;
        // The length counts from byte 2, so a frame's contents end at byte length+1. For example,
        // a first frame with length 62 contributes bytes 4..63.
        append(params, frame, start, frame.length() + 2);
        frame.clear();
        if (int error = next(frame)) {
            params.setstate(std::ios::failbit);
            return error;
        }
    }
    if (!finish(frame, start, params))
        params.setstate(std::ios::failbit);
    return 0;
}

bool hid_notification_assembler::finish(hid_report const& last, unsigned start, std::stringstream& params)
{
    unsigned const length = last.length();
    // The footer follows the counter (and, in a first frame, the id).
    if (length < start - 1) {
        tracef(source, __LINE__, finish_function, "%s", "Expected footer in notification. Message discarded.");
        return false;
    }
    // The footer is the last byte the length covers.
    unsigned const footer = last[length + 1];
    if (footer > 1) {
        tracef(source, __LINE__, finish_function, "%s", "Unknown notification footer flags. Message discarded.");
        return false;
    }
    if (footer == 1) {
        // The error code needs two bytes between the frame's fields and the footer.
        if (length < start + 1) {
            tracef(source, __LINE__, finish_function, "%s",
                   "Expected error code in notification footer. Message discarded.");
            return false;
        }
        // Example: a continuation frame with length 4 covers bytes 2..5. The code is the word at
        // bytes 3..4 and the footer sits at 5.
        unsigned long const code = last.word(length - 1);
        if (code != 0)
            tracef(source, __LINE__, finish_function,
                   "Notification receiving canceled by device due to error %lu. Message discarded.", code);
        else
            tracef(source, __LINE__, finish_function, "%s",
                   "Notification receiving canceled by device. Expected error code.");
        return false;
    }
    // Appends the bytes up to the footer but not the footer itself.
    append(params, last, start, length + 1);
    return true;
}

}  // namespace usb
}  // namespace kelvo
