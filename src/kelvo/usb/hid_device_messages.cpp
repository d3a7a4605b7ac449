// The message-level operations of hid_device: cutting host messages into
// frames, acknowledgements, and assembling the device's responses.
#include <sstream>

#include "kelvo/bad_response.hpp"
#include "kelvo/checksum_failure.hpp"
#include "kelvo/core/status_tables.hpp"
#include "kelvo/invalid_parameter.hpp"
#include "kelvo/operation_canceled.hpp"
#include "kelvo/stream_failure.hpp"
#include "kelvo/trace.hpp"
#include "kelvo/usb/hid_device.hpp"
#include "kelvo/usb/hid_message_framer.hpp"
#include "kelvo/usb/hid_response_assembler.hpp"

namespace kelvo {
namespace usb {
namespace {

char const source[] = "src/kelvo/usb/hid_device";

// A message header must fit in 15 bits, as must a query id.
constexpr unsigned max_header_length = 0x7FFF;
constexpr unsigned max_query_id = 0x7FFF;
constexpr unsigned max_notification_id = 255;
constexpr std::uint8_t error_acknowledgement = 0x0C;
constexpr std::uint8_t continue_acknowledgement = 0x05;
constexpr std::uint8_t stop_acknowledgement = 0x04;

// Consumes a raised cancel. It returns true only when the flag was 1, and it leaves the flag at 0.
bool take_cancel(hid_device::cancel_flag& cancel)
{
    int raised = 1;
    return cancel.compare_exchange_strong(raised, 0);
}

void check_cancel(hid_device::cancel_flag& cancel)
{
    if (take_cancel(cancel))
        throw operation_canceled();
}

// The header bytes not yet read from the stream.
unsigned header_length(std::istream& header)
{
    // Measures from the current read position to the end and then restores the position. For
    // example, a 10-byte stream with 3 bytes already read gives 7. A failed stream reports -1 and
    // is rejected.
    std::streampos const here = header.tellg();
    if (here < 0)
        throw invalid_parameter();
    header.seekg(0, std::ios::end);
    std::streamoff const remaining = header.tellg() - here;
    header.seekg(here);
    if (remaining > std::streamoff(max_header_length))
        throw invalid_parameter();
    return unsigned(remaining);
}

hid_report acknowledgement(std::uint8_t kind, std::uint8_t counter)
{
    hid_report ack;
    // Byte 0 is the report id, byte 1 the acknowledgement kind, byte 2 the echoed counter; the
    // other bytes stay as the report was constructed.
    ack[0] = hid_report::report_id;
    ack[1] = kind;
    ack[2] = counter;
    return ack;
}

}  // namespace

// Holds the device for one host operation: the listener steps aside for its
// lifetime and goes on when it ends, however it ends.
class hid_device::operation {
public:
    // hand_back() runs in the destructor, so the listener goes on even when the operation throws.
    explicit operation(hid_device& device) : device_(device) { device_.hand_over(); }
    ~operation() { device_.hand_back(); }
    operation(operation const&) = delete;
    operation& operator=(operation const&) = delete;

private:
    hid_device& device_;
};

int hid_device::read(std::istream& header, std::ostream& out, cancel_flag& cancel)
{
    // A raised cancel throws before any frame is sent. Header checks also throw before the
    // listener is asked to step aside.
    check_cancel(cancel);
    hid_message_framer framer(hid_message_framer::kind::request, header_length(header), header);
    operation held(*this);
    if (int status = send_message(framer, cancel))
        return status;
    return receive(out, cancel);
}

int hid_device::write(std::istream& header, std::istream& data, cancel_flag& cancel)
{
    check_cancel(cancel);
    hid_message_framer framer(hid_message_framer::kind::request, header_length(header), header, &data);
    operation held(*this);
    if (int status = send_message(framer, cancel))
        return status;
    std::stringstream discarded;
    // The response body is discarded; only its status is returned.
    return receive(discarded, cancel);
}

int hid_device::query(int id, std::istream& params, std::ostream& result, cancel_flag& cancel)
{
    check_cancel(cancel);
    // The cast to unsigned turns a negative id into a large value, so negative ids are rejected
    // too.
    if (unsigned(id) > max_query_id)
        throw invalid_parameter();
    // The top bit is set, and the id sits in the low 15 bits.
    hid_message_framer framer(hid_message_framer::kind::query, unsigned(id) | 0x8000u, params);
    operation held(*this);
    if (int status = send_message(framer, cancel))
        return status;
    return receive(result, cancel);
}

int hid_device::advertise(int id, std::istream& params, cancel_flag& cancel)
{
    check_cancel(cancel);
    if (unsigned(id) > max_notification_id)
        throw invalid_parameter();
    hid_message_framer framer(hid_message_framer::kind::notification, unsigned(id), params);
    operation held(*this);
    // Only the per-frame acknowledgements are read; no response message follows.
    return send_message(framer, cancel);
}

int hid_device::send_message(hid_message_framer& framer, cancel_flag& cancel)
{
    hid_report frame;
    while (framer.fill(frame)) {
        if (int status = transmit(frame, report_wait_))
            return status;
        framer.advance();
        // Cancel is checked after each frame has been sent and acknowledged. The cancel frame then
        // tells the device to drop the message, and the result of that send is ignored.
        if (take_cancel(cancel)) {
            framer.cancel(frame);
            transmit(frame, report_wait_);
            throw operation_canceled();
        }
    }
    // When the data stream fails while being read, a cancel frame is sent before stream_failure is
    // thrown.
    if (framer.data_failed()) {
        framer.cancel(frame);
        transmit(frame, report_wait_);
        throw stream_failure();
    }
    // A cancel raised during the last frame is carried in the closing frame itself.
    bool const cancelled = take_cancel(cancel);
    framer.finish(frame, cancelled);
    transmit(frame, report_wait_);
    if (cancelled)
        throw operation_canceled();
    return 0;
}

int hid_device::transmit(hid_report const& report, timespan limit)
{
    char const function[] = "int kelvo::usb::hid_device::transmit(const kelvo::usb::hid_report &, kelvo::timespan)";
    if (int reason = write(report))
        raise_report_failure(reason);
    // Only a frame marked `more` waits for an acknowledgement.
    if (!report.more())
        return 0;
    hid_report ack;
    next_response_frame(ack, limit);
    if (ack.more()) {
        // An acknowledgement must echo the counter of the frame it answers.
        if (ack.counter() == report.counter())
            return 0;
        throw checksum_failure("Ring counter mismatch.");
    }
    // An error acknowledgement returns its code as the status. A zero code is traced but still
    // returned as 0.
    if (ack.header() == error_acknowledgement) {
        int const code = int(ack.word(3));
        if (code == 0)
            tracef(source, __LINE__, function, "%s", "Expected non-zero error code.");
        return code;
    }
    tracef(source, __LINE__, function, "%s", "Expected ring counter and error code in acknowledgement frame.");
    return 0;
}

void hid_device::next_response_frame(hid_report& report, timespan limit)
{
    for (;;) {
        report.clear();
        if (int reason = read(report, limit))
            raise_report_failure(reason);
        // Notifications that arrive during an operation are delivered there and then, and the wait
        // for the response goes on.
        if (!report.notification())
            return;
        if (int reason = take_notification(report, limit))
            raise_report_failure(reason);
    }
}

void hid_device::receive(hid_report& report, timespan limit, cancel_flag& cancel)
{
    next_response_frame(report, limit);
    if (!report.more())
        return;
    // Each response frame marked `more` is acknowledged. A cancel taken here sends the stop
    // acknowledgement and then throws.
    bool const cancelled = take_cancel(cancel);
    if (int reason = write(acknowledgement(cancelled ? stop_acknowledgement : continue_acknowledgement,
                                           report.counter())))
        raise_report_failure(reason);
    if (cancelled)
        throw operation_canceled();
}

int hid_device::receive(std::ostream& out, cancel_flag& cancel)
{
    // The assembler pulls frames through receive() and calls abort() with a frame it rejects.
    hid_response_assembler assembler([this, &cancel](hid_report& frame) { receive(frame, report_wait_, cancel); },
                                     [this](hid_report const& offending) { abort(offending); });
    return assembler.assemble(out);
}

void hid_device::abort(hid_report const& offending)
{
    // Only a frame that expects an acknowledgement is answered with a stop.
    if (!offending.more())
        return;
    raise_stop_acknowledgement_failure(write(acknowledgement(stop_acknowledgement, offending.counter())));
}

}  // namespace usb
}  // namespace kelvo
