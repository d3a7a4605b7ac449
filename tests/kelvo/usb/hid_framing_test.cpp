// The HID report framing against a report-level fake device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "kelvo/exceptions.hpp"
#include "kelvo/usb/hid_device.hpp"
#include "kelvo/usb/hid_notification_handler.hpp"
#include "support/capturing_logger.hpp"
#include "support/fake_hid_wire.hpp"
#include "support/hang_limit.hpp"

using kelvo::usb::hid_device;
using kelvo::usb::hid_report;
using testing::ElementsAre;

namespace {

struct recorded_notifications : kelvo::usb::hid_notification_handler {
    // Records each notification under the mutex, wakes waiters and returns answer. Tests set
    // answer to false to play a handler that does not handle the notification.
    bool notification(int id, std::stringstream& params) override
    {
        std::lock_guard<std::mutex> held(mutex);
        got.emplace_back(id, params.str());
        changed.notify_all();
        return answer;
    }
    bool wait_for(std::size_t count)
    {
        std::unique_lock<std::mutex> held(mutex);
        // Returns false after hang_limit instead of blocking, so an ASSERT fails rather than the
        // test hanging.
        return changed.wait_for(held, test_limits::hang_limit, [&] { return got.size() >= count; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, std::string>> got;
    bool answer = true;
};

std::vector<std::uint8_t> head(hid_report const& r, std::size_t n)
{
    // Copies the first n bytes of a report for comparison with ElementsAre.
    return std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.begin() + n);
}

// Acknowledges every full host frame and answers a message's last frame
// with the given response frames.
fake_hid_wire::responder device_answering(std::vector<hid_report> response)
{
    // Runs once per host report. It skips the host's acknowledgements, acknowledges each non-last
    // frame with the frame's own counter, and answers the last frame with the response frames.
    // response is captured by value, so it outlives this call.
    return [response](hid_report const& sent, fake_hid_wire& wire) {
        if (sent[1] == 0x05 || sent[1] == 0x04)
            return;  // the host's acknowledgement of a response frame
        if (sent.more()) {
            wire.push({0x05, sent.counter()});
            return;
        }
        for (auto const& r : response)
            wire.push(r);
    };
}

hid_report const minimal_success = fake_hid_wire::frame({0x10, 0, 0, 0, 0});

class hid_framing : public testing::Test {
protected:
    void open(kelvo::timespan report_wait = 300)
    {
        // Builds a new device on whatever wire holds now. Tests replace wire and call open again
        // to start from a fresh wire, and start hands the device the recording handler.
        device = std::make_unique<hid_device>(std::make_shared<fake_hid_handle>("1A2B", wire), report_wait);
        ASSERT_TRUE(device->open(false));
        device->start(handler);
    }

    int read(std::string const& header, std::ostream& out)
    {
        std::stringstream h(header);
        return device->read(h, out, cancel);
    }
    int write(std::string const& header, std::string const& data)
    {
        std::stringstream h(header), d(data);
        return device->write(h, d, cancel);
    }

    std::shared_ptr<fake_hid_wire> wire = std::make_shared<fake_hid_wire>();
    recorded_notifications handler;
    // One flag is shared by every operation. Tests raise it to request a cancel, and the device
    // resets it.
    hid_device::cancel_flag cancel{0};
    std::unique_ptr<hid_device> device;
};

TEST_F(hid_framing, empty_query_is_one_frame_and_minimal_response_gives_no_data)
{
    open();
    wire->respond_with(device_answering({minimal_success}));
    std::stringstream params, result;
    EXPECT_EQ(0, device->query(0x0105, params, result, cancel));
    EXPECT_EQ("", result.str());
    auto const sent = wire->sent();
    // A query with no parameters fits in a single report.
    ASSERT_EQ(1u, sent.size());
    EXPECT_THAT(head(sent[0], 7), ElementsAre(0x01, 0x10, 0x00, 0x05, 0x81, 0x00, 0x00));
}

TEST_F(hid_framing, header_of_59_bytes_fills_the_first_frame_and_a_last_frame_follows)
{
    open();
    wire->respond_with(device_answering({minimal_success}));
    std::string const header(59, 'h');
    std::stringstream out;
    EXPECT_EQ(0, read(header, out));
    auto sent = wire->sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_THAT(head(sent[0], 6), ElementsAre(0x01, 0xF9, 0x00, 59, 0x00, 'h'));
    // Byte 63, the last byte of the report, still carries header, so the 59-byte header fills the
    // first frame and the message end needs a second report.
    EXPECT_EQ('h', sent[0][63]);
    EXPECT_THAT(head(sent[1], 5), ElementsAre(0x01, 0x08, 0x01, 0x00, 0x00));

    wire = std::make_shared<fake_hid_wire>();
    open();
    wire->respond_with(device_answering({minimal_success}));
    EXPECT_EQ(0, write(header, "abc"));
    sent = wire->sent();
    ASSERT_EQ(2u, sent.size());
    // With a write, the data goes into that second frame.
    EXPECT_THAT(head(sent[1], 8), ElementsAre(0x01, 0x08 + 4 * 3, 0x01, 'a', 'b', 'c', 0x00, 0x00));
}

TEST_F(hid_framing, host_notification_of_60_bytes_ends_with_an_empty_last_frame)
{
    open();
    wire->respond_with(device_answering({}));
    std::stringstream params(std::string(60, 'p'));
    EXPECT_EQ(0, device->advertise(5, params, cancel));
    auto const sent = wire->sent();
    // 60 parameter bytes fill the first frame, so the message ends with a second frame that
    // carries no data.
    ASSERT_EQ(2u, sent.size());
    EXPECT_THAT(head(sent[0], 5), ElementsAre(0x01, 0xFB, 0x00, 0x05, 'p'));
    EXPECT_THAT(head(sent[1], 4), ElementsAre(0x01, 0x0A, 0x01, 0x00));
}

TEST_F(hid_framing, multi_frame_response_is_acknowledged_and_reassembled)
{
    open();
    hid_report first = fake_hid_wire::frame({0xF9, 0, 0, 0});
    for (int i = 5; i < 64; ++i)
        first[i] = std::uint8_t('a' + i % 26);
    wire->respond_with(device_answering({first, fake_hid_wire::frame({0x08 + 4 * 2, 1, 'x', 'y', 0})}));
    std::stringstream out;
    EXPECT_EQ(0, read("h", out));
    std::string expected;
    for (int i = 5; i < 64; ++i)
        expected += char('a' + i % 26);
    // The response payload is the first frame's bytes from 5 to 63, followed by "xy" from the
    // second frame.
    EXPECT_EQ(expected + "xy", out.str());
    auto const sent = wire->sent();
    ASSERT_EQ(2u, sent.size());
    // The second report sent is the host's acknowledgement of the first response frame.
    EXPECT_THAT(head(sent[1], 4), ElementsAre(0x01, 0x05, 0x00, 0x00));
}

struct response_case {
    char const* name;
    std::vector<hid_report> frames;
    int status;              // when no exception
    char const* exception;   // expected what(), or null
};

TEST_F(hid_framing, responses_are_judged_as_the_framing_requires)
{
    auto f = [](std::initializer_list<std::uint8_t> bytes) { return fake_hid_wire::frame(bytes); };
    std::vector<response_case> const cases = {
        {"error status", {f({0x0C, 0, 103, 0})}, 103, nullptr},
        {"status without footer", {f({0x0C, 0, 0, 0})}, 0, "Stream failure."},
        {"no status", {f({0x08, 0, 0})}, 0, "Bad response: Expected preceding error code or 0 in response.."},
        {"footer code", {f({0xF9, 0, 0, 0}), f({0x10, 1, 0xCD, 0x00, 1})}, 205, nullptr},
        {"footer code zero", {f({0xF9, 0, 0, 0}), f({0x10, 1, 0, 0, 1})}, 0, nullptr},
        {"footer without code", {f({0xF9, 0, 0, 0}), f({0x0C, 1, 7, 1})}, 0,
         "Bad response: Expected error code in message footer.."},
        {"missing footer", {f({0xF9, 0, 0, 0}), f({0x04, 1})}, 0, "Bad response: Expected message footer.."},
        {"bad footer", {f({0xF9, 0, 0, 0}), f({0x08, 1, 2})}, 0, "Bad response: Unknown message footer flags.."},
        {"counter skipped", {f({0xF9, 0, 0, 0}), f({0xF9, 2, 0})}, 0, "Ring counter mismatch."},
        {"no counter", {f({0xF9, 0, 0, 0}), f({0x01})}, 0, "Bad response: Expected ring counter.."},
        // Length 63 would reach past the report.
        {"length beyond the report", {f({0xF9, 0, 0, 0}), f({0xFC, 1})}, 0,
         "Bad response: Frame length beyond the report.."},
        {"first frame beyond the report", {f({0xFD, 0, 0, 0})}, 0, "Bad response: Frame length beyond the report.."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh wire and device, so a failed case leaves nothing behind for the
        // next. Only the start of what() is compared.
        wire = std::make_shared<fake_hid_wire>();
        open();
        wire->respond_with(device_answering(c.frames));
        std::stringstream out;
        if (c.exception) {
            try {
                read("h", out);
                ADD_FAILURE() << "no exception";
            } catch (kelvo::exception const& e) {
                EXPECT_THAT(e.std_base().what(), testing::StartsWith(c.exception));
            }
        } else {
            EXPECT_EQ(c.status, read("h", out));
        }
    }
}

TEST_F(hid_framing, skipped_counter_gets_a_stop_acknowledgement)
{
    open();
    wire->respond_with(device_answering(
        {fake_hid_wire::frame({0xF9, 0, 0, 0}), fake_hid_wire::frame({0xF9, 2, 0})}));
    std::stringstream out;
    // A counter mismatch is raised as checksum_failure.
    EXPECT_THROW(read("h", out), kelvo::checksum_failure);
    // The offending frame is acknowledged as it comes, then stopped.
    auto const sent = wire->sent();
    ASSERT_EQ(4u, sent.size());
    EXPECT_THAT(head(sent[3], 4), ElementsAre(0x01, 0x04, 0x02, 0x00));
}

TEST_F(hid_framing, acknowledgements_of_host_frames)
{
    open();
    // A zero error acknowledgement counts as an acknowledgement.
    wire->respond_with([](hid_report const& sent, fake_hid_wire& w) {
        if (sent.more())
            w.push({0x0C, sent.counter(), 0, 0});
        else
            w.push(minimal_success);
    });
    EXPECT_EQ(0, write(std::string(100, 'h'), ""));

    // A non-zero error acknowledgement ends the write with that status, 104, and nothing more is
    // answered.
    wire->respond_with([](hid_report const& sent, fake_hid_wire& w) {
        if (sent.more())
            w.push({0x0C, sent.counter(), 104, 0});
    });
    EXPECT_EQ(104, write(std::string(100, 'h'), ""));

    // An acknowledgement that carries the next counter instead of the frame's own is rejected as
    // checksum_failure.
    wire->respond_with([](hid_report const& sent, fake_hid_wire& w) {
        if (sent.more())
            w.push({0x05, std::uint8_t(sent.counter() + 1)});
    });
    EXPECT_THROW(write(std::string(100, 'h'), ""), kelvo::checksum_failure);
}

TEST_F(hid_framing, cancel_before_the_operation_sends_nothing)
{
    open();
    cancel = 1;
    std::stringstream out;
    EXPECT_THROW(read("h", out), kelvo::operation_canceled);
    // A cancel raised before the operation throws, sends nothing, and resets the flag to 0.
    EXPECT_EQ(0, cancel.load());
    EXPECT_TRUE(wire->sent().empty());
}

TEST_F(hid_framing, cancel_during_a_ten_frame_write_sends_a_cancel_frame_with_the_next_counter)
{
    open();
    // The flag is raised when frame counter 3 is acknowledged. 10 × 61 bytes need more frames than
    // that, so the write is still mid-way.
    wire->respond_with([this](hid_report const& sent, fake_hid_wire& w) {
        if (!sent.more())
            return;
        if (sent.counter() == 3)
            cancel = 1;
        w.push({0x05, sent.counter()});
    });
    EXPECT_THROW(write("h", std::string(10 * 61, 'd')), kelvo::operation_canceled);
    auto const sent = wire->sent();
    // Frames 0 to 3 go out, and the fifth report is the cancel frame, which carries counter 4.
    ASSERT_EQ(5u, sent.size());
    EXPECT_THAT(head(sent[4], 5), ElementsAre(0x01, 0x08, 0x04, 0x01, 0x00));
}

// A header stream that raises the cancel flag while the frame is filled,
// as a cancel from another thread may.
class cancelling_buffer : public std::stringbuf {
public:
    cancelling_buffer(std::string text, hid_device::cancel_flag& cancel) : std::stringbuf(text), cancel_(cancel) {}

protected:
    // The flag is raised when the framing pulls a block of header bytes, that is, while the frame
    // is being filled.
    std::streamsize xsgetn(char* s, std::streamsize n) override
    {
        cancel_ = 1;
        return std::stringbuf::xsgetn(s, n);
    }

private:
    hid_device::cancel_flag& cancel_;
};

TEST_F(hid_framing, cancel_pending_at_the_last_frame_or_during_the_response)
{
    open();
    cancelling_buffer buffer("h", cancel);
    std::iostream header(&buffer);
    std::stringstream out;
    EXPECT_THROW(device->read(header, out, cancel), kelvo::operation_canceled);
    // Cancel byte set in the single frame (L = counter + length field + 1 header byte + cancel byte).
    EXPECT_THAT(head(wire->sent().back(), 7), ElementsAre(0x01, 0x14, 0x00, 0x01, 0x00, 'h', 0x01));

    wire = std::make_shared<fake_hid_wire>();
    open();
    // The second half raises the flag when the response's first frame arrives. The host answers
    // with an acknowledgement that stops the response.
    wire->respond_with([this](hid_report const& sent, fake_hid_wire& w) {
        if (sent[1] == 0x04)
            return;
        cancel = 1;
        w.push({0xF9, 0, 0, 0});
    });
    cancel = 0;
    EXPECT_THROW(read("h", out), kelvo::operation_canceled);
    EXPECT_THAT(head(wire->sent().back(), 3), ElementsAre(0x01, 0x04, 0x00));
}

TEST_F(hid_framing, timeout_leaves_the_device_usable)
{
    // With a report wait of 100 and no responder, the read times out.
    open(100);
    std::stringstream out;
    EXPECT_THROW(read("h", out), kelvo::operation_timed_out);
    // After a timeout, the device is back to listening and the next read works.
    EXPECT_EQ(hid_device::state::listening, device->current_state());
    wire->respond_with(device_answering({minimal_success}));
    EXPECT_EQ(0, read("h", out));
}

TEST_F(hid_framing, lost_device_ends_the_operation_with_link_lost)
{
    // A report wait of 5000 shows that link_lost is raised on the disconnect itself, in under 4
    // seconds, not when the wait runs out.
    open(5000);
    wire->respond_with([](hid_report const&, fake_hid_wire& w) { w.disconnect(); });
    std::stringstream out;
    auto const started = std::chrono::steady_clock::now();
    EXPECT_THROW(read("h", out), kelvo::link_lost);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    EXPECT_EQ(hid_device::state::closed, device->current_state());
    EXPECT_THROW(read("h", out), kelvo::link_lost);
}

TEST_F(hid_framing, stop_during_an_operation_ends_it_with_link_lost)
{
    open(5000);
    auto running = std::async(std::launch::async, [this] {
        std::stringstream out;
        return read("h", out);
    });
    // stop is called only once the request is on the wire, so it interrupts a read that is waiting
    // for its response.
    ASSERT_TRUE(wire->wait_for_sent(1));
    device->stop();
    EXPECT_THROW(running.get(), kelvo::link_lost);
}

TEST_F(hid_framing, device_that_cannot_be_opened_fails_every_operation)
{
    wire->refuse_open();
    device = std::make_unique<hid_device>(std::make_shared<fake_hid_handle>("1A2B", wire), 300);
    EXPECT_FALSE(device->open(false));
    // start is still called after the failed open, and the read ends with link_lost rather than a
    // timeout.
    device->start(handler);
    std::stringstream out;
    EXPECT_THROW(read("h", out), kelvo::link_lost);
}

TEST_F(hid_framing, sizes_beyond_the_fields_are_invalid_parameters)
{
    open();
    std::stringstream params, result, out;
    // Out-of-range query ids, notification ids and header sizes are rejected before anything
    // reaches the wire.
    EXPECT_THROW(device->query(0x8000, params, result, cancel), kelvo::invalid_parameter);
    EXPECT_THROW(device->query(-1, params, result, cancel), kelvo::invalid_parameter);
    EXPECT_THROW(device->advertise(256, params, cancel), kelvo::invalid_parameter);
    EXPECT_THROW(read(std::string(0x8000, 'h'), out), kelvo::invalid_parameter);
    EXPECT_TRUE(wire->sent().empty());
}

TEST_F(hid_framing, notifications_reach_the_handler_when_idle_and_during_an_operation)
{
    open();
    // A notification that arrives while idle goes straight to the handler.
    wire->push({0x0E + 4 * 2, 0, 3, 'a', 'b', 0});
    ASSERT_TRUE(handler.wait_for(1));
    // A two-frame notification while the host waits for a response.
    wire->respond_with([](hid_report const& sent, fake_hid_wire& w) {
        if (sent.more())
            return;
        hid_report first = fake_hid_wire::frame({0xFB, 0, 7});
        for (int i = 4; i < 64; ++i)
            first[i] = 'n';
        // Two notification frames come in before the response, so the read has to pass them to the
        // handler and still finish.
        w.push(first);
        w.push({0x0A + 4, 1, 'm', 0});
        w.push(minimal_success);
    });
    std::stringstream out;
    EXPECT_EQ(0, read("h", out));
    ASSERT_TRUE(handler.wait_for(2));
    EXPECT_EQ(std::make_pair(3, std::string("ab")), handler.got[0]);
    EXPECT_EQ(std::make_pair(7, std::string(60, 'n') + "m"), handler.got[1]);
}

TEST_F(hid_framing, malformed_notifications_are_traced_and_dropped)
{
    capturing_logger log;
    open();
    auto f = [](std::initializer_list<std::uint8_t> bytes) { return fake_hid_wire::frame(bytes); };
    std::vector<std::pair<std::vector<hid_report>, char const*>> const cases = {
        {{f({0x06, 0})}, "Expected notification header. Frame discarded."},
        {{f({0x0E, 1, 3, 0})}, "Ring counter mismatch. Notification discarded."},
        {{f({0xFB, 0, 3}), f({0x02})}, "Expected ring counter. Notification discarded."},
        {{f({0x0A, 0, 3})}, "Expected footer in notification. Message discarded."},
        {{f({0x0E, 0, 3, 2})}, "Unknown notification footer flags. Message discarded."},
        {{f({0x0E, 0, 3, 1})}, "Expected error code in notification footer. Message discarded."},
        {{f({0x16, 0, 3, 0x0A, 0x00, 1})}, "Notification receiving canceled by device due to error 10."},
        {{f({0x16, 0, 3, 0, 0, 1})}, "Notification receiving canceled by device. Expected error code."},
        {{f({0x10, 0, 0, 0, 0})}, "Got response frame, expected notification frame."},
        {{f({0xFF, 0xFF, 0xFF})}, "Frame length beyond the report. Notification discarded."},
        {{f({0xFB, 0, 3}), f({0xFE, 1})}, "Frame length beyond the report. Notification discarded."},
    };
    // All malformed frames are pushed first and the good one last. Because the good one is the
    // first the handler sees, every earlier frame was consumed and none reached the handler.
    for (auto const& c : cases) {
        for (auto const& r : c.first)
            wire->push(r);
    }
    // A good notification after them shows that all were consumed.
    wire->push({0x0E, 0, 9, 0});
    ASSERT_TRUE(handler.wait_for(1));
    EXPECT_EQ(9, handler.got[0].first);
    for (auto const& c : cases)
        EXPECT_TRUE(log.contains(c.second)) << c.second;
}

TEST_F(hid_framing, unhandled_notification_traces_how_far_it_was_read)
{
    capturing_logger log;
    // A handler that returns false makes the device trace how many parameter bytes were parsed.
    handler.answer = false;
    open();
    wire->push({0x0E + 4 * 3, 0, 4, 'a', 'b', 'c', 0});
    ASSERT_TRUE(handler.wait_for(1));
    device->stop();
    EXPECT_TRUE(log.contains("Got notification 4 with 3 bytes of parameters, managed to parse 0 bytes."));
}

TEST_F(hid_framing, a_full_input_queue_drops_the_oldest_report)
{
    capturing_logger log;
    // The device is opened but never started, so nothing reads the queue.
    device = std::make_unique<hid_device>(std::make_shared<fake_hid_handle>("1A2B", wire), 300);
    ASSERT_TRUE(device->open(false));  // no listener: nobody reads
    // 65 reports go into a queue that holds 64. The third byte numbers each report from 1.
    for (int i = 1; i <= 65; ++i)
        wire->push({0x05, 0, std::uint8_t(i)});
    hid_report r;
    // Waits up to about 5 seconds for the overrun trace.
    for (int tries = 0; tries < 2500 && !log.contains("queue overrun"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(64u, device->queued());
    ASSERT_EQ(0, device->read(r, 100));
    // Report 1 was dropped, so the oldest left is report 2.
    EXPECT_EQ(2, r[3]);
    EXPECT_TRUE(log.contains("64 report input queue overrun. Oldest input report lost."));
}

}  // namespace
