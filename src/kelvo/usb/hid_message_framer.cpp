/*
 * Works as a state machine over one message. fill() builds a frame from the current counter, the
 * first frame's field and as many stream bytes as fit. advance() moves to the next counter once a
 * full frame is acknowledged. finish() or cancel() then sets the last frame's cancel byte. Bytes
 * come from `message` until it reaches eof, and after that from `data`.
 */
#include "kelvo/usb/hid_message_framer.hpp"

namespace kelvo {
namespace usb {

hid_message_framer::hid_message_framer(kind what, unsigned field, std::istream& message, std::istream* data)
    : kind_(what), field_(field), message_(message), data_(data)
{
}

unsigned hid_message_framer::content_start() const
{
    // Contents start after the report id, the header and the counter, plus the field in the first
    // frame. That gives 4 after a 1-byte notification id and 5 after a 16-bit field, so the first
    // frame has room for 60 or 59 bytes and every later frame has room for 61.
    if (!first_)
        return 3;
    return kind_ == kind::notification ? 4 : 5;
}

bool hid_message_framer::fill(hid_report& frame)
{
    frame.clear();
    frame[0] = hid_report::report_id;
    frame[2] = counter_;
    fresh_ = false;
    if (first_) {
        if (kind_ == kind::notification)
            frame[3] = std::uint8_t(field_);
        else
            frame.set_word(3, field_);
    }
    unsigned const start = content_start();
    std::streamsize const room = std::streamsize(hid_report::size - start);
    filled_ = unsigned(read_into(frame, start, room));
    // A full frame fills bytes up to 63, so the length of 62 covers everything from the counter on
    // and no cancel byte fits. If the streams end exactly there, the next fill() builds a last
    // frame that holds only the cancel byte.
    bool const full = filled_ == unsigned(room);
    bool const notification = kind_ == kind::notification;
    if (full)
        frame.set_header(hid_report::max_length, true, notification);
    else
        set_last_header(frame, filled_);
    // A frame whose data read failed is reported as not full, so the caller ends the message with
    // cancel() instead of waiting for an acknowledgement.
    return full && !data_failed_;
}

std::streamsize hid_message_framer::read_into(hid_report& frame, unsigned at, std::streamsize wanted)
{
    std::streamsize got = 0;
    if (!message_.eof())
        got = read_from(message_, frame, at, wanted);
    if (got < wanted && data_ && message_.eof() && !data_failed_)
        got += read_from(*data_, frame, at + unsigned(got), wanted - got);
    return got;
}

std::streamsize hid_message_framer::read_from(std::istream& in, hid_report& frame, unsigned at,
                                              std::streamsize wanted)
{
    in.read(reinterpret_cast<char*>(&frame[at]), wanted);
    std::streamsize const got = in.gcount();
    if (in.bad() || (got < wanted && !in.eof()))
        data_failed_ = true;
    return got;
}

void hid_message_framer::set_last_header(hid_report& frame, unsigned message_bytes) const
{
    // The counter, the first frame's field, the message bytes and the
    // cancel byte.
    unsigned const length = content_start() - 2 + message_bytes + 1;
    // Example: a later frame with 10 message bytes gets length 3-2+10+1 = 12, covering bytes
    // 2..13. The cancel byte then sits at 13, which is start plus filled_, as finish() expects.
    frame.set_header(length, false, kind_ == kind::notification);
}

void hid_message_framer::finish(hid_report& frame, bool cancelled) const
{
    frame[content_start() + filled_] = cancelled ? 1 : 0;
}

void hid_message_framer::advance()
{
    ++counter_;
    first_ = false;
    filled_ = 0;
    fresh_ = true;
}

void hid_message_framer::cancel(hid_report& frame)
{
    if (fresh_) {
        frame.clear();
        frame[0] = hid_report::report_id;
        frame[2] = counter_;
    }
    unsigned const start = content_start();
    // A full frame holds 61 bytes after the counter, which leaves no room for the cancel byte.
    // Keeping at most 60 bytes frees byte 63 for it.
    unsigned const kept = filled_ < hid_report::size - start ? filled_ : hid_report::size - start - 1;
    for (unsigned i = start + kept; i < hid_report::size; ++i)
        frame[i] = 0;
    set_last_header(frame, kept);
    frame[start + kept] = 1;
}

}  // namespace usb
}  // namespace kelvo
