/*
 * Drives kftp_tcpip_controller against scripted_wire, which feeds it the incoming bytes a test
 * sets, records each write and can fail at a chosen call. Each test checks the exact bytes written
 * and the sequence in calls, where every W lines up with one entry of writes. Frames begin with a
 * little-endian 16-bit word; in these tests a full frame carries full bytes after that word, a
 * frame that carries a length holds the byte count shifted left by two, and the low two bits
 * change with the frame's role.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "scripted_wire.hpp"

namespace {

// The largest frame payload: a full frame is 2 + full bytes on the wire, as the write checks show.
constexpr std::size_t full = 16383;

std::stringstream header_of(std::size_t length)
{
    std::stringstream header;
    header << std::string(length, 'h');
    return header;
}

// Two zero bytes, then the code as a little-endian 16-bit value; status_frame(0) equals go_on and
// status_frame(0xDC) equals cancel_ack.
std::string status_frame(int code)
{
    return std::string("\0\0", 2) + static_cast<char>(code & 0xFF) + static_cast<char>(code >> 8);
}

std::string word(unsigned value)
{
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string const go_on = hex("00 00 00 00");
std::string const cancel_ack = hex("00 00 DC 00");

TEST(KftpTcpipController, ReadRequestWithTenByteHeaderSendsFourteenBytes)
{
    scripted_wire wire;
    wire.incoming = status_frame(0);
    auto codec = wire.codec();
    auto header = header_of(10);
    std::stringstream out;
    EXPECT_EQ(codec.read(header, out), 0);
    // 0x0030 is 48 = (10 + 2) << 2: the 2-byte header length, "0A 00", plus the 10 header bytes.
    EXPECT_EQ(wire.written(), hex("30 00 0A 00") + std::string(10, 'h'));
    EXPECT_EQ(wire.calls, "WF");
}

TEST(KftpTcpipController, EmptyWriteInEachFraming)
{
    scripted_wire uncorrected;
    uncorrected.incoming = go_on + status_frame(0);
    auto codec = uncorrected.codec();
    auto header = header_of(10);
    std::stringstream data;
    EXPECT_EQ(codec.write(header, data), 0);
    ASSERT_EQ(uncorrected.writes.size(), 2u);
    // The uncorrected write opens with a full-frame marker even for a 10-byte header, waits for
    // go_on, then ends the data with the empty frame "01 00", which is (0 << 2) | 1.
    EXPECT_EQ(uncorrected.writes[0], hex("FC FF 0A 00") + std::string(10, 'h'));
    EXPECT_EQ(uncorrected.writes[1], hex("01 00"));
    EXPECT_EQ(uncorrected.calls, "WAWF");

    scripted_wire corrected;
    corrected.incoming = status_frame(0);
    auto corrected_codec = corrected.codec();
    corrected_codec.set_corrected_protocol(true);
    auto same_header = header_of(10);
    std::stringstream nothing;
    EXPECT_EQ(corrected_codec.write(same_header, nothing), 0);
    // With the corrected framing an empty write takes one frame, the same bytes a read request
    // sends.
    EXPECT_EQ(corrected.written(), hex("30 00 0A 00") + std::string(10, 'h'));
    EXPECT_EQ(corrected.calls, "WF");
}

TEST(KftpTcpipController, UncorrectedWriteOfOneFullFrameEndsWithAnEmptyFrame)
{
    scripted_wire wire;
    wire.incoming = go_on + go_on + status_frame(0);
    auto codec = wire.codec();
    auto header = header_of(10);
    std::stringstream data(std::string(full, 'd'));
    EXPECT_EQ(codec.write(header, data), 0);
    ASSERT_EQ(wire.writes.size(), 3u);
    // A single full data frame must still be followed by the empty last frame, and every frame
    // after the header waits for a go_on.
    EXPECT_EQ(wire.writes[1], hex("FD FF") + std::string(full, 'd'));
    EXPECT_EQ(wire.writes[2], hex("01 00"));
    EXPECT_EQ(wire.calls, "WAWAWF");
}

TEST(KftpTcpipController, CorrectedWriteCarriesDataInTheFirstFrame)
{
    scripted_wire small;
    small.incoming = status_frame(0);
    auto codec = small.codec();
    codec.set_corrected_protocol(true);
    auto header = header_of(10);
    std::stringstream five("12345");
    EXPECT_EQ(codec.write(header, five), 0);
    // 17 bytes follow the word: the 2-byte header length, 10 header bytes and 5 data bytes, so the
    // word is 17 << 2.
    EXPECT_EQ(small.written(), word((10 + 5 + 2) << 2) + hex("0A 00") + std::string(10, 'h') + "12345");

    // 16,371 + 16,383 + 7,246 bytes: a full first frame, a full data frame
    // and the last one; every full frame is acknowledged.
    scripted_wire large;
    large.incoming = go_on + go_on + status_frame(0);
    auto large_codec = large.codec();
    large_codec.set_corrected_protocol(true);
    auto large_header = header_of(10);
    std::string const content(40000, 'x');
    std::stringstream data(content);
    EXPECT_EQ(large_codec.write(large_header, data), 0);
    ASSERT_EQ(large.writes.size(), 3u);
    EXPECT_EQ(large.writes[0].substr(0, 4), hex("FC FF 0A 00"));
    EXPECT_EQ(large.writes[0].size(), 2 + full);
    EXPECT_EQ(large.writes[1].substr(0, 2), hex("FD FF"));
    // The last frame's word is its 7,246 data bytes shifted by two with bit 0 set.
    EXPECT_EQ(large.writes[2].substr(0, 2), word((7246 << 2) | 1));
    EXPECT_EQ(large.calls, "WAWAWF");
    // The word and header length, the header, the data, and the two later frame words; full frames
    // add nothing beyond their marker.
    EXPECT_EQ(large.written().size(), 4 + 10 + content.size() + 2 + 2);
}

TEST(KftpTcpipController, QueryFraming)
{
    scripted_wire bare;
    bare.incoming = status_frame(0);
    auto codec = bare.codec();
    std::stringstream none;
    std::stringstream out;
    EXPECT_EQ(codec.query(5, none, out), 0);
    // The length word 12 = 3 << 2 covers the three bytes that follow.
    EXPECT_EQ(bare.written(), hex("0C 00 01 80 05"));
    EXPECT_EQ(bare.calls, "WF");

    // 16,385 parameter bytes: a full first frame, then a last continuation
    // frame that is acknowledged too.
    scripted_wire long_params;
    long_params.incoming = go_on + go_on + hex("0C 00 41 42 43");
    auto long_codec = long_params.codec();
    std::stringstream params(std::string(16385, 'p'));
    std::stringstream answer;
    EXPECT_EQ(long_codec.query(13, params, answer), 0);
    ASSERT_EQ(long_params.writes.size(), 2u);
    // The first frame spends three of its bytes before the parameters, leaving room for 16,380;
    // the other 5 go in "15 00", (5 << 2) | 1.
    EXPECT_EQ(long_params.writes[0].substr(0, 5), hex("FC FF FD BF 0D"));
    EXPECT_EQ(long_params.writes[0].size(), 2 + full);
    EXPECT_EQ(long_params.writes[1], hex("15 00") + "pppp" + "p");
    EXPECT_EQ(long_params.calls, "WAWAF");
    // "0C 00 41 42 43" is a short data frame: its three bytes become the answer.
    EXPECT_EQ(answer.str(), "ABC");
}

TEST(KftpTcpipController, NotificationFraming)
{
    scripted_wire bare;
    auto codec = bare.codec();
    std::stringstream none;
    EXPECT_EQ(codec.advertise(0x105, none), 0);
    // Only the low byte of the id 0x105 goes out, in a one-byte frame, (1 << 2) | 2; nothing is
    // read back.
    EXPECT_EQ(bare.written(), hex("06 00 05"));
    EXPECT_EQ(bare.calls, "W");

    scripted_wire oversized;
    auto big_codec = oversized.codec();
    std::stringstream params(std::string(20000, 'p'));
    EXPECT_EQ(big_codec.advertise(2, params), 0);
    // Oversized parameters are cut to a single frame, the id byte plus full - 1 parameter bytes,
    // with no continuation.
    EXPECT_EQ(oversized.written(), hex("FE FF 02") + std::string(full - 1, 'p'));
}

TEST(KftpTcpipController, Responses)
{
    struct response_case {
        char const* name;
        std::string incoming;
        int result;
        std::string out;
        std::string host_sends;  // after the request
    };
    std::string const block(full, 'r');
    response_case const cases[] = {
        {"bare status", hex("00 00 CA 00"), 202, "", ""},
        {"short data", hex("0C 00 61 62 63"), 0, "abc", ""},
        {"exactly one full frame", hex("FC FF") + block + status_frame(0), 0, block, go_on},
        {"full frame then the rest", hex("FC FF") + block + hex("08 00 79 7A"), 0, block + "yz", go_on},
        {"continuation first", hex("05 00 7A"), 204, "", hex("00 00 CC 00")},
        {"status after a full frame", hex("FC FF") + block + status_frame(103), 103, block, go_on},
    };
    for (auto const& c : cases) {
        scripted_wire wire;
        wire.incoming = c.incoming;
        auto codec = wire.codec();
        auto header = header_of(4);
        std::stringstream out;
        EXPECT_EQ(codec.read(header, out), c.result) << c.name;
        EXPECT_EQ(out.str(), c.out) << c.name;
        // substr(8) skips the request itself: the length word, the header length and the four
        // header bytes.
        EXPECT_EQ(wire.written().substr(8), c.host_sends) << c.name;
    }
}

TEST(KftpTcpipController, DeviceAcknowledgementWithACodeEndsAWrite)
{
    scripted_wire wire;
    // The second acknowledgement has bit 0 set and code 205 (0xCD), so the write stops with 205
    // and no final response is read.
    wire.incoming = go_on + hex("01 00 CD 00");
    auto codec = wire.codec();
    auto header = header_of(10);
    std::stringstream data(std::string(3 * full, 'd'));
    EXPECT_EQ(codec.write(header, data), 205);
    EXPECT_EQ(wire.calls, "WAWA");

    // An acknowledgement with a zero code, or a code without bit 0, goes on.
    scripted_wire tolerant;
    // 01 00 00 00 has bit 0 but a zero code, 00 00 CD 00 a code without bit 0; both are taken as
    // go_on.
    tolerant.incoming = hex("01 00 00 00") + hex("00 00 CD 00") + status_frame(0);
    auto tolerant_codec = tolerant.codec();
    auto same = header_of(10);
    std::stringstream some(std::string(full + 1, 'd'));
    EXPECT_EQ(tolerant_codec.write(same, some), 0);
}

TEST(KftpTcpipController, WriteResponseDataNeverReachTheCaller)
{
    scripted_wire wire;
    wire.incoming = hex("0C 00 61 62 63");
    auto codec = wire.codec();
    codec.set_corrected_protocol(true);
    auto header = header_of(3);
    std::stringstream data("abc");
    EXPECT_EQ(codec.write(header, data), 0);
    EXPECT_EQ(data.str(), "abc");
    // taken equal to incoming's size shows the response bytes were consumed from the wire though
    // none were stored anywhere.
    EXPECT_EQ(wire.taken, wire.incoming.size());
}

// Which 440 results are acknowledged to the device with 00 00 DC 00.
TEST(KftpTcpipController, CancelAcknowledgements)
{
    using operation = std::function<int(kftp_tcpip_controller&)>;
    auto const read = [](kftp_tcpip_controller& codec) {
        auto header = header_of(4);
        std::stringstream out;
        return codec.read(header, out);
    };
    auto const write_of = [](std::size_t size, bool corrected) {
        return [=](kftp_tcpip_controller& codec) {
            codec.set_corrected_protocol(corrected);
            auto header = header_of(4);
            std::stringstream data(std::string(size, 'd'));
            return codec.write(header, data);
        };
    };
    auto const query_of = [](std::size_t size) {
        return [=](kftp_tcpip_controller& codec) {
            std::stringstream params(std::string(size, 'p'));
            std::stringstream out;
            return codec.query(3, params, out);
        };
    };
    auto const advertise = [](kftp_tcpip_controller& codec) {
        std::stringstream params("x");
        return codec.advertise(1, params);
    };
    // Calls on a read of this: 0 sends the request, 1 reads the full frame, 2 writes its go_on, 3
    // reads the status; the read cases fail at 1, 2 and 3.
    std::string const full_response = hex("FC FF") + std::string(full, 'r') + status_frame(0);

    struct cancel_case {
        char const* where;
        operation run;
        std::string incoming;
        int fail_at;
        bool acknowledged;
    };
    cancel_case const cases[] = {
        {"first response frame", read, status_frame(0), 1, true},
        {"acknowledging a full response frame", read, full_response, 2, true},
        {"a later response frame", read, full_response, 3, false},
        {"a data frame that is not the last", write_of(2 * full, false), go_on + go_on, 2, true},
        {"a corrected first frame with more to come", write_of(2 * full, true), go_on, 0, true},
        {"a query continuation frame, the last one", query_of(full), go_on + go_on, 2, true},
        {"a read-type request", read, "", 0, false},
        {"an uncorrected write's first frame", write_of(10, false), "", 0, false},
        {"a corrected write's only frame", write_of(10, true), "", 0, false},
        {"a write's last data frame", write_of(10, false), go_on, 2, false},
        {"a query's first frame", query_of(full), "", 0, false},
        {"a notification", advertise, "", 0, false},
        {"an acknowledgement", write_of(10, false), go_on, 1, false},
    };
    for (auto const& c : cases) {
        scripted_wire wire;
        wire.incoming = c.incoming;
        wire.fail_at = c.fail_at;
        auto codec = wire.codec();
        // fail_at counts calls from zero; each case expects the operation to return 440 once that
        // call fails.
        EXPECT_EQ(c.run(codec), 440) << c.where;
        bool const acknowledged = !wire.writes.empty() && wire.writes.back() == cancel_ack;
        EXPECT_EQ(acknowledged, c.acknowledged) << c.where << ": " << wire.calls;
        // Nothing follows the failing call but the cancel acknowledgement: for "first response
        // frame" the request is call 0, the failing read call 1, and the acknowledgement a third
        // call.
        EXPECT_EQ(wire.calls.size(), static_cast<std::size_t>(c.fail_at + 1 + (c.acknowledged ? 1 : 0)))
            << c.where;
    }
}

TEST(KftpTcpipController, StreamErrorsAndOverlongHeadersEndTheOperation)
{
    scripted_wire broken;
    broken.fail_at = 1;
    // A stream error code is returned unchanged and nothing more is done after the failed read.
    broken.failure = 0x10000 + 104;
    auto codec = broken.codec();
    auto header = header_of(4);
    std::stringstream out;
    EXPECT_EQ(codec.read(header, out), 0x10000 + 104);
    EXPECT_EQ(broken.calls, "WF");

    scripted_wire overlong;
    auto overlong_codec = overlong.codec();
    // One byte over max_header is refused before anything is written.
    auto too_long = header_of(kftp_tcpip_controller::max_header + 1);
    EXPECT_EQ(overlong_codec.read(too_long, out), kftp_tcpip_controller::header_too_long);
    EXPECT_TRUE(overlong.writes.empty());

    scripted_wire longest;
    longest.incoming = status_frame(0);
    auto longest_codec = longest.codec();
    auto fits = header_of(kftp_tcpip_controller::max_header);
    EXPECT_EQ(longest_codec.read(fits, out), 0);
    // A header of exactly max_header still fits, but only with a full first frame, marked FC FF.
    EXPECT_EQ(longest.writes.at(0).substr(0, 2), hex("FC FF"));
}

}  // namespace
