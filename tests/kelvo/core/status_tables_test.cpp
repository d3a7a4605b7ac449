/*
 * Compares the three tables that turn a status code into an exception: kelvo::core::handle_error
 * for sessions, kelvo::usb::handle_error for the USB link and kelvo::dorvik::check_generic_error
 * for the network link. It also checks the two USB report-failure helpers. Each call is wrapped in
 * outcome, which yields "returns" or the thrown class and text. One row of strings then states how
 * a code fares in every table, so differences between transports stand side by side.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "kelvo/core/status_tables.hpp"
#include "kelvo/dorvik/kftp_tcpip_frames.hpp"
#include "kelvo/exceptions.hpp"
#include "kftp_error.pb.h"
#include "support/class_name.hpp"

namespace {

// "returns", or "<class>: <text>" of what `raise` threw.
std::string outcome(std::function<void()> const& raise)
{
    // raise is any callable, so calls with different parameter lists share this one capture.
    try {
        raise();
        return "returns";
    } catch (std::exception const& e) {
        return class_name(e) + ": " + e.what();
    }
}

// Expected outcome of one code in the session, USB and network tables, in that order.
struct row {
    int code;
    std::string session, usb, network;
};

row same(int code, std::string const& what)
{
    return {code, what, what, what};
}

// Every code the protocol names, the network transport's own and some that
// nobody names, in the three tables. The request is a GET of /U/0/MISSING
// (the network link names the path only) for user 3.
TEST(status_tables, each_code_in_each_table)
{
    // Fallbacks for codes a table does not know: the session and USB tables throw
    // unidentified_device_error, while the network table throws bad_response.
    std::string const unknown = "kelvo::unidentified_device_error: Unknown error code.";
    std::string const unknown_network = "kelvo::bad_response: Bad response: Unknown error code .";
    std::string const missing = "kelvo::no_such_file_or_directory: Path '/U/0/MISSING' do not exists.";
    std::string const lost = "kelvo::link_lost: Link lost.";
    std::string const timed_out = "kelvo::operation_timed_out: Operation timed out.";
    // Named protocol codes are mixed with bare numbers no enumerator names, such as 3, 109, 199
    // and 219, to check the fallback between and after the named ranges.
    std::vector<row> const table{
        {protocol::OPERATION_SUCCEEDED, "kelvo::invalid_function: Invalid function: Invalid error code..",
         "kelvo::unidentified_device_error: Expected non-zero error code.", unknown_network},
        same(protocol::REBOOTING, "returns"),
        {protocol::TRY_AGAIN, "kelvo::try_again: Try again", "kelvo::try_again: Try again", unknown_network},
        {3, unknown, unknown, unknown_network},
        same(protocol::UNIDENTIFIED_HOST_ERROR, "kelvo::unidentified_host_error: Unidentified host error."),
        {protocol::INVALID_COMMAND, "kelvo::invalid_command: Invalid command 'GET'.",
         "kelvo::invalid_command: Invalid command 'GET'.", "kelvo::invalid_command: Undefined invalid command."},
        same(protocol::INVALID_PARAMETER, "kelvo::invalid_parameter: Invalid parameter."),
        same(protocol::NO_SUCH_FILE_OR_DIRECTORY, missing),
        same(protocol::DIRECTORY_EXISTS, "kelvo::directory_exists: Operation not permitted."),
        same(protocol::FILE_EXISTS, "kelvo::file_exists: Operation not permitted."),
        {protocol::OPERATION_NOT_PERMITTED, "kelvo::operation_not_permitted: Operation 'GET' not permitted.",
         "kelvo::operation_not_permitted: Operation 'GET' not permitted.",
         "kelvo::operation_not_permitted: Operation not permitted."},
        {protocol::NO_SUCH_USER, "kelvo::no_such_user: Path '/U/3' do not exists.",
         "kelvo::no_such_user: Path '/U/0' do not exists.", "kelvo::no_such_user: No such file or directory."},
        same(protocol::TIMEOUT, "kelvo::operation_timed_out: Operation timed out."),
        {109, unknown, unknown, unknown_network},
        {199, unknown, unknown, unknown_network},
        same(protocol::UNIDENTIFIED_DEVICE_ERROR, "kelvo::unidentified_device_error: Unidentified device error."),
        same(protocol::NOT_IMPLEMENTED, "kelvo::not_implemented: Functionality not implemented."),
        same(protocol::SYSTEM_BUSY, "kelvo::device_busy: Device busy."),
        same(protocol::INVALID_CONTENT, "kelvo::invalid_content: Invalid content."),
        same(protocol::CHECKSUM_FAILURE, "kelvo::checksum_failure: Checksum failure."),
        same(protocol::DISK_FULL, "kelvo::disk_full: Disk full."),
        same(protocol::PREREQUISITE_NOT_MET, "kelvo::prerequisite_not_met: Prerequisite not met."),
        same(protocol::INSUFFICIENT_BUFFER, "kelvo::insufficient_buffer: Insufficient buffer."),
        same(protocol::WAIT_FOR_IDLING, "kelvo::wait_for_idling: Wait for idling."),
        {protocol::BATTERY_TOO_LOW, unknown, unknown, unknown_network},
        {210, unknown, unknown, unknown_network},
        {219, unknown, unknown, unknown_network},
        {kftp_tcpip::result_timed_out, unknown, unknown, "kelvo::operation_timed_out: Operation timed out."},
        {kftp_tcpip::result_cancelled, unknown, unknown, "kelvo::operation_canceled: Operation canceled."},
        // Stream errors of the network link lie above every device code:
        // a closed or failed connection is a lost link.
        {0x10000, lost, unknown, lost},
        {0x10000 + ECONNRESET, lost, unknown, lost},
        {0x10000 + protocol::DIRECTORY_EXISTS, lost, unknown, lost},
        {0x10000 + ETIMEDOUT, timed_out, unknown, timed_out},
        {-1, unknown, unknown, unknown_network},
    };
    // Only the 103 row shows this path. The 107 row instead shows a user path: the session table
    // builds it from user 3 and the USB table shows /U/0.
    std::string const path = "/U/0/MISSING";
    for (auto const& r : table) {
        SCOPED_TRACE("code " + std::to_string(r.code));
        // Only the session table takes a user, and the network check takes neither operation nor
        // user, which is why its 101 and 106 texts name no command.
        EXPECT_EQ(outcome([&] { kelvo::core::handle_error(r.code, path, "GET", 3); }), r.session);
        EXPECT_EQ(outcome([&] { kelvo::usb::handle_error(r.code, path, "GET"); }), r.usb);
        EXPECT_EQ(outcome([&] { kelvo::dorvik::check_generic_error(r.code, path); }), r.network);
    }
}

// The reasons for which a report primitive of the HID framing fails, during
// a transfer and during a stop acknowledgement.
TEST(status_tables, each_report_failure_reason)
{
    // Expected outcome of one failure reason during a transfer and during a stop acknowledgement.
    struct reason_row {
        int reason;
        std::string transfer, stop_acknowledgement;
    };
    std::string const lost = "kelvo::link_lost: Link lost.";
    std::string const invalid = "kelvo::invalid_function: Invalid function.";
    // Reasons are errno values, and 0 throws nothing. EIO and ETIMEDOUT are a lost link or a
    // timeout during a transfer, but invalid_function during a stop acknowledgement.
    std::vector<reason_row> const table{
        {0, "returns", "returns"},
        {EINTR, lost, lost},
        {EIO, lost, invalid},
        {EINVAL, lost, lost},
        {ETIMEDOUT, "kelvo::operation_timed_out: Operation timed out.", invalid},
        {ERANGE, invalid, invalid},
    };
    for (auto const& r : table) {
        SCOPED_TRACE("reason " + std::to_string(r.reason));
        EXPECT_EQ(outcome([&] { kelvo::usb::raise_report_failure(r.reason); }), r.transfer);
        EXPECT_EQ(outcome([&] { kelvo::usb::raise_stop_acknowledgement_failure(r.reason); }), r.stop_acknowledgement);
    }
}

}  // namespace
