#pragma once
#include <cstdint>
#include <istream>

#include "kelvo/usb/hid_report.hpp"

namespace kelvo {
namespace usb {

// Cuts one host message into output reports. The message is the first
// frame's fixed field (a request's 16-bit header length, a query's id OR
// 0x8000, or a host notification's 1-byte id) followed by the bytes of
// `message` and then, for a file write, those of `data`. Every frame holds
// at most 61 message bytes after the ring counter (59 or 60 in the first
// frame). Full frames await an acknowledgement; the message always ends
// with a last frame whose final byte is the cancel byte.
class hid_message_framer {
public:
    enum class kind { request, query, notification };

    hid_message_framer(kind what, unsigned field, std::istream& message, std::istream* data = nullptr);

    // Builds the next frame into `frame`: true when it is full (its header
    // says more follows), false when it is the last frame, whose cancel
    // byte is still 0 (see finish()).
    bool fill(hid_report& frame);
    // Whether the data stream stopped before its end during fill().
    bool data_failed() const { return data_failed_; }
    // Moves on after a full frame has been acknowledged.
    void advance();
    // Sets the cancel byte of the last frame that fill() built.
    void finish(hid_report& frame, bool cancelled) const;
    // Turns `frame` into a last frame with the current counter and cancel
    // byte 1: after advance() a cancel frame without message bytes, after
    // a fill() whose data failed that frame with the bytes put in so far.
    void cancel(hid_report& frame);

    std::uint8_t counter() const { return counter_; }

private:
    unsigned content_start() const;
    std::streamsize read_into(hid_report& frame, unsigned at, std::streamsize wanted);
    std::streamsize read_from(std::istream& in, hid_report& frame, unsigned at, std::streamsize wanted);
    void set_last_header(hid_report& frame, unsigned message_bytes) const;

    kind kind_;
    unsigned field_;
    std::istream& message_;
    std::istream* data_;
    std::uint8_t counter_ = 0;
    bool first_ = true;
    bool data_failed_ = false;
    unsigned filled_ = 0;
    bool fresh_ = true;
};

}  // namespace usb
}  // namespace kelvo
