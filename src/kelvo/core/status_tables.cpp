/*
 * Decides from one table which exception a status code raises for each of three callers: session
 * operations (core::handle_error), USB file operations (usb::handle_error) and the network link
 * (dorvik::check_generic_error). row_of finds the code's row and the caller's column picks a
 * function that throws or returns. A second, smaller table does the same for errno reasons of USB
 * transfers and stop acknowledgements. Each answer gets a request of path, operation and user from
 * which it builds its exception.
 */
#include "kelvo/core/status_tables.hpp"

#include <cerrno>

#include "kelvo/dorvik/kftp_tcpip_frames.hpp"
#include "kelvo/dorvik/tcp_stream_pair.hpp"
#include "kelvo/exceptions.hpp"
#include "kftp_error.pb.h"

namespace kelvo {
namespace core {
namespace {

// What a code's exception carries.
struct request {
    // References to the caller's strings: a request must be used within the call that builds it,
    // as every handler here does.
    std::string const& path;
    std::string const& operation;
    unsigned int user;
};

// How a table answers a code: throws, or returns (no error).
using answer = void (*)(request const&);

void no_error(request const&) {}

template <class E>
[[noreturn]] void plain(request const&)
{
    throw E();
}

template <class E>
[[noreturn]] void with_path(request const& r)
{
    throw E(r.path);
}

template <class E>
[[noreturn]] void with_operation(request const& r)
{
    throw E(r.operation);
}

[[noreturn]] void with_user(request const& r)
{
    throw no_such_user(r.user);
}

[[noreturn]] void invalid_error_code(request const&)
{
    throw invalid_function("Invalid error code.");
}

[[noreturn]] void expected_non_zero_code(request const&)
{
    throw unidentified_device_error("Expected non-zero error code.");
}

[[noreturn]] void unknown_code(request const&)
{
    throw unidentified_device_error("Unknown error code.");
}

[[noreturn]] void unknown_network_code(request const&)
{
    throw bad_response("Unknown error code ");
}

// One code's answers; the columns differ where a caller has no operation name or user to give,
// e.g. INVALID_COMMAND carries the operation for sessions and USB but not for the network.
struct status_row {
    int code;
    answer session;
    answer usb_file_operation;
    answer network;
};

// clang-format off
status_row const status_rows[] = {
    // code                                 session                                   USB file operations                       network
    {protocol::OPERATION_SUCCEEDED,         invalid_error_code,                       expected_non_zero_code,                   unknown_network_code},
    {protocol::REBOOTING,                   no_error,                                 no_error,                                 no_error},
    {protocol::TRY_AGAIN,                   plain<try_again>,                         plain<try_again>,                         unknown_network_code},
    {protocol::UNIDENTIFIED_HOST_ERROR,     plain<unidentified_host_error>,           plain<unidentified_host_error>,           plain<unidentified_host_error>},
    {protocol::INVALID_COMMAND,             with_operation<invalid_command>,          with_operation<invalid_command>,          plain<invalid_command>},
    {protocol::INVALID_PARAMETER,           plain<invalid_parameter>,                 plain<invalid_parameter>,                 plain<invalid_parameter>},
    {protocol::NO_SUCH_FILE_OR_DIRECTORY,   with_path<no_such_file_or_directory>,     with_path<no_such_file_or_directory>,     with_path<no_such_file_or_directory>},
    {protocol::DIRECTORY_EXISTS,            with_path<directory_exists>,              with_path<directory_exists>,              with_path<directory_exists>},
    {protocol::FILE_EXISTS,                 with_path<file_exists>,                   with_path<file_exists>,                   with_path<file_exists>},
    {protocol::OPERATION_NOT_PERMITTED,     with_operation<operation_not_permitted>,  with_operation<operation_not_permitted>,  plain<operation_not_permitted>},
    {protocol::NO_SUCH_USER,                with_user,                                with_user,                                plain<no_such_user>},
    {protocol::TIMEOUT,                     plain<operation_timed_out>,               plain<operation_timed_out>,               plain<operation_timed_out>},
    {protocol::UNIDENTIFIED_DEVICE_ERROR,   plain<unidentified_device_error>,         plain<unidentified_device_error>,         plain<unidentified_device_error>},
    {protocol::NOT_IMPLEMENTED,             plain<not_implemented>,                   plain<not_implemented>,                   plain<not_implemented>},
    {protocol::SYSTEM_BUSY,                 plain<device_busy>,                       plain<device_busy>,                       plain<device_busy>},
    {protocol::INVALID_CONTENT,             plain<invalid_content>,                   plain<invalid_content>,                   plain<invalid_content>},
    {protocol::CHECKSUM_FAILURE,            plain<checksum_failure>,                  plain<checksum_failure>,                  plain<checksum_failure>},
    {protocol::DISK_FULL,                   plain<disk_full>,                         plain<disk_full>,                         plain<disk_full>},
    {protocol::PREREQUISITE_NOT_MET,        plain<prerequisite_not_met>,              plain<prerequisite_not_met>,              plain<prerequisite_not_met>},
    {protocol::INSUFFICIENT_BUFFER,         plain<insufficient_buffer>,               plain<insufficient_buffer>,               plain<insufficient_buffer>},
    {protocol::WAIT_FOR_IDLING,             plain<wait_for_idling>,                   plain<wait_for_idling>,                   plain<wait_for_idling>},
    // The network link's transport codes.
    {kftp_tcpip::result_timed_out,          unknown_code,                             unknown_code,                             plain<operation_timed_out>},
    {kftp_tcpip::result_cancelled,          unknown_code,                             unknown_code,                             plain<operation_canceled>},
};
// The network link's stream failures lie above every device code: a write
// that found no room in time, and (from error_base up) a connection that the
// device closed or that failed, which is a device that has gone.
status_row const stream_timed_out{dorvik::tcp_stream_pair::error_base + ETIMEDOUT,
                                            plain<operation_timed_out>,               unknown_code,                             plain<operation_timed_out>};
// Matched by range, not equality: any code at or above error_base that is not error_base +
// ETIMEDOUT is a lost link for sessions and the network.
status_row const stream_ended{dorvik::tcp_stream_pair::error_base,
                                            plain<link_lost>,                         unknown_code,                             plain<link_lost>};
// Every other code, BATTERY_TOO_LOW among them.
status_row const unknown_row{0,             unknown_code,                             unknown_code,                             unknown_network_code};
// clang-format on

status_row const& row_of(int code)
{
    // Exact table codes are tried first, then the timed-out stream code, and only then the range;
    // testing the range first would turn error_base + ETIMEDOUT into link_lost.
    for (auto const& row : status_rows)
        if (row.code == code)
            return row;
    if (code == stream_timed_out.code)
        return stream_timed_out;
    if (code >= stream_ended.code)
        return stream_ended;
    // unknown_row's code 0 is never compared; it answers whatever matched nothing, e.g.
    // BATTERY_TOO_LOW, which a session turns into unidentified_device_error and the network into
    // bad_response.
    return unknown_row;
}

}  // namespace

void handle_error(int code, std::string const& path, std::string const& operation, unsigned int user)
{
    // The session column: e.g. TRY_AGAIN throws try_again, REBOOTING returns, and a stream code of
    // error_base or above throws link_lost.
    row_of(code).session({path, operation, user});
}

}  // namespace core

namespace usb {
namespace {

using core::plain;

// One errno reason's answers for a report transfer and for a stop acknowledgement.
struct reason_row {
    int reason;
    void (*transfer)(core::request const&);
    void (*stop_acknowledgement)(core::request const&);
};

// clang-format off
reason_row const reason_rows[] = {
    // reason      transfer                         stop acknowledgement
    {0,            core::no_error,                  core::no_error},  // no failure
    {EINTR,        plain<link_lost>,                plain<link_lost>},
    {EIO,          plain<link_lost>,                plain<invalid_function>},
    {EINVAL,       plain<link_lost>,                plain<link_lost>},
    {ETIMEDOUT,    plain<operation_timed_out>,      plain<invalid_function>},
};
// Every other reason.
reason_row const other_reason{0, plain<invalid_function>, plain<invalid_function>};
// clang-format on

reason_row const& row_of(int reason)
{
    // Example: EIO in a transfer throws link_lost, in a stop acknowledgement invalid_function;
    // ETIMEDOUT gives operation_timed_out and invalid_function; an unlisted reason such as EPERM
    // gives invalid_function for both.
    for (auto const& row : reason_rows)
        if (row.reason == reason)
            return row;
    // other_reason's 0 is never compared, so reason 0 still finds the no-failure row in the table.
    return other_reason;
}

// Transfer failures carry no path or operation; request holds references, so both point at this
// one long-lived string.
std::string const nothing;

}  // namespace

// The USB column: codes that only the network link produces, such as the stream codes, fall to
// unknown_code, and 0 gives "Expected non-zero error code.".
void handle_error(int status, std::string const& path, std::string const& operation)
{
    // The USB table asks for no user: NO_SUCH_USER names user 0.
    core::row_of(status).usb_file_operation({path, operation, 0});
}

void raise_report_failure(int reason)
{
    row_of(reason).transfer({nothing, nothing, 0});
}

void raise_stop_acknowledgement_failure(int reason)
{
    row_of(reason).stop_acknowledgement({nothing, nothing, 0});
}

}  // namespace usb

namespace dorvik {

void check_generic_error(int code, std::string const& text)
{
    // The network column takes `text` as both path and operation, gives plain exceptions where the
    // others carry an operation or user, and turns unknown codes into bad_response rather than
    // unidentified_device_error.
    core::row_of(code).network({text, text, 0});
}

}  // namespace dorvik
}  // namespace kelvo
