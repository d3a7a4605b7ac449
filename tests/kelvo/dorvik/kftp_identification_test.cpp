/*
 * Checks how a device is identified on a new network link: parse_greeting on single greeting
 * lines, and identify_device on a connected client, which takes the id and framing from the
 * greeting or, with no greeting, reads /DEVICE.BPB. Success is a true return with device_id() and
 * corrected_protocol() set; identities that cannot be used return false, while a missing
 * /DEVICE.BPB throws.
 */
#include <gtest/gtest.h>

#include "device.pb.h"
#include "kelvo/dorvik/kftp_greeting.hpp"
#include "kelvo/dorvik/kftp_identification.hpp"
#include "kelvo/exceptions.hpp"
#include "network_link_fixture.hpp"
#include "scripted_wire.hpp"
#include "support/hang_limit.hpp"

namespace {

using kelvo::dorvik::identify_device;
using kelvo::dorvik::parse_greeting;

TEST(KftpGreeting, AcceptedAndRejectedLines)
{
    struct accepted_case {
        char const* line;
        unsigned long long id;
        std::size_t major;
    };
    // Accepted forms: hex digits in either case, a version with a suffix or of a single number,
    // and an id of all F digits.
    accepted_case const accepted[] = {
        {"Kelvo FTP server version 2.1.0 at 0012ABCD.", 0x12ABCD, 2},
        {"Kelvo FTP server version 1.9.9 at 0012abcd.", 0x12ABCD, 1},
        {"Kelvo FTP server version 2.0.0-beta at FFFFFFFF.", 0xFFFFFFFF, 2},
        {"Kelvo FTP server version 3 at 00000001.", 1, 3},
    };
    for (auto const& c : accepted) {
        auto const greeting = parse_greeting(c.line);
        ASSERT_TRUE(greeting) << c.line;
        EXPECT_EQ(greeting->device_id, c.id) << c.line;
        EXPECT_EQ(greeting->server_version.major(), c.major) << c.line;
    }
    // Lines are parsed without their line ending; the greeting test below shows a carriage return
    // before the newline is kept and fails the same way.
    char const* const rejected[] = {
        "Kelvo FTP server version 2.1.0 at 00000000.",   // device id zero
        "Kelvo FTP server version 2.1.0 at 0012ABCD",    // no full stop
        "Kelvo FTP server version 2.1.0 at 012ABCD.",    // seven digits
        "Kelvo FTP server version 2.1.0 at 00012ABCD.",  // nine digits
        "Kelvo FTP server version 2.1.0 at 0012ABCD.\r", // carriage return kept
        "Kelvo FTP server version 2..1 at 0012ABCD.",    // version does not parse
        "Kelvo FTP server version  at 0012ABCD.",
        "kelvo FTP server version 2.1.0 at 0012ABCD.",
        "",
    };
    for (auto const* line : rejected)
        EXPECT_FALSE(parse_greeting(line)) << line;
}

TEST(KftpIdentification, GreetingChoosesTheFraming)
{
    struct framing_case {
        char const* version;
        bool corrected;
    };
    // In these cases the 2.x versions choose the corrected framing and 1.9.9 does not, matching
    // the two parameters of the operations suite.
    framing_case const cases[] = {{"2.1.0", true}, {"1.9.9", false}, {"2.0.0-beta", true}};
    for (auto const& c : cases) {
        sim::tcp_device_options options;
        options.server_version = c.version;
        network_link link(options);
        auto& client = link.connect();
        ASSERT_TRUE(identify_device(client)) << c.version;
        EXPECT_EQ(client.device_id(), 0x12ABCDu) << c.version;
        EXPECT_EQ(client.corrected_protocol(), c.corrected) << c.version;
        // Identification from a greeting sends the device no request at all.
        EXPECT_TRUE(link.device.received().empty()) << c.version;
    }
}

TEST(KftpIdentification, GreetingsThatFailIdentification)
{
    // Each fails for a reason the parse test rejects: a kept carriage return, a zero id, seven
    // digits.
    char const* const greetings[] = {
        "Kelvo FTP server version 2.1.0 at 0012ABCD.\r\n",
        "Kelvo FTP server version 2.1.0 at 00000000.\n",
        "Kelvo FTP server version 2.1.0 at 0012ABC.\n",
    };
    for (auto const* greeting : greetings) {
        sim::tcp_device_options options;
        options.greeting = greeting;
        network_link link(options);
        EXPECT_FALSE(identify_device(link.connect())) << greeting;
    }
}

TEST(KftpIdentification, WithoutAGreetingTheDeviceInformationIdentifies)
{
    sim::tcp_device_options options;
    options.greet = false;
    options.server_version = "1.0";
    network_link link(options);
    data::PbDeviceInfo info;
    info.set_deviceid("3A2B1C0D");
    link.device.set_device_info(info);
    auto& client = link.connect();
    // Without a greeting the client reads /DEVICE.BPB with a get (command 0) and takes the id from
    // its deviceid hex string, 3A2B1C0D becoming 0x3A2B1C0D; the framing stays uncorrected.
    ASSERT_TRUE(identify_device(client));
    EXPECT_EQ(client.device_id(), 0x3A2B1C0Du);
    EXPECT_FALSE(client.corrected_protocol());
    EXPECT_EQ(link.last_operation(), std::make_pair(0, std::string("/DEVICE.BPB")));
}

TEST(KftpIdentification, DeviceInformationThatDoesNotIdentify)
{
    sim::tcp_device_options options;
    options.greet = false;
    network_link garbled(options);
    // Bytes that do not parse and an empty file with no deviceid both give false; only a missing
    // file throws, the read's no_such_file_or_directory passing through.
    garbled.device.put_file("/DEVICE.BPB", "\xFF\xFF\xFF");
    EXPECT_FALSE(identify_device(garbled.connect()));

    network_link no_id(options);
    no_id.device.put_file("/DEVICE.BPB", "");
    EXPECT_FALSE(identify_device(no_id.connect()));

    network_link missing(options);
    missing.device.remove("/DEVICE.BPB");
    EXPECT_THROW(identify_device(missing.connect()), kelvo::no_such_file_or_directory);
}

// What the device sends right after its greeting line stays for the link:
// here a notification, posted once the device is identified.
TEST(KftpIdentification, BytesAfterTheGreetingLineStayForTheLink)
{
    sim::tcp_device_options options;
    // The bytes after the newline are the same frame the events test sends raw; the engine gets
    // notification 2 followed by idling, as there.
    options.greeting = std::string("Kelvo FTP server version 2.1.0 at 0012ABCD.\n") + hex("06 00 02");
    network_link link(options);
    auto& client = link.connect();
    ASSERT_TRUE(identify_device(client));
    EXPECT_EQ(client.device_id(), 0x12ABCDu);
    ASSERT_TRUE(link.engine.wait_for(2, test_limits::hang_limit));
    auto const events = link.engine.messages();
    EXPECT_EQ(events[0].kind, "notification");
    EXPECT_EQ(events[0].id, 2);
    EXPECT_EQ(events[1].kind, "idling");
}

}  // namespace
