/*
 * Maps a device status code to the library exception it stands for. handle_error sorts the code:
 * success, rebooting and try-again are handled first, codes from UNIDENTIFIED_HOST_ERROR up to
 * just below UNIDENTIFIED_DEVICE_ERROR go to the host-error switch, and all the rest to the
 * device-error switch.
 */
#include "kelvo/core/status_codes.hpp"

#include "kelvo/exceptions.hpp"
#include "kftp_error.pb.h"

namespace kelvo::core {
namespace {

[[noreturn]] void throw_host_error(int code, std::string const& path, std::string const& operation,
                                   unsigned int user)
{
    switch (code) {
    case protocol::UNIDENTIFIED_HOST_ERROR: throw unidentified_host_error();
    case protocol::INVALID_COMMAND: throw invalid_command(operation);
    case protocol::INVALID_PARAMETER: throw invalid_parameter();
    case protocol::NO_SUCH_FILE_OR_DIRECTORY: throw no_such_file_or_directory(path);
    case protocol::DIRECTORY_EXISTS: throw directory_exists(path);
    case protocol::FILE_EXISTS: throw file_exists(path);
    case protocol::OPERATION_NOT_PERMITTED: throw operation_not_permitted(operation);
    case protocol::NO_SUCH_USER: throw no_such_user(user);
    case protocol::TIMEOUT: throw operation_timed_out();
    // A code inside the host range with no case of its own is also reported as an unknown device
    // error.
    default: throw unidentified_device_error("Unknown error code.");
    }
}

[[noreturn]] void throw_device_error(int code)
{
    switch (code) {
    case protocol::UNIDENTIFIED_DEVICE_ERROR: throw unidentified_device_error();
    case protocol::NOT_IMPLEMENTED: throw not_implemented();
    case protocol::SYSTEM_BUSY: throw device_busy();
    case protocol::INVALID_CONTENT: throw invalid_content();
    case protocol::CHECKSUM_FAILURE: throw checksum_failure();
    case protocol::DISK_FULL: throw disk_full();
    case protocol::PREREQUISITE_NOT_MET: throw prerequisite_not_met();
    case protocol::INSUFFICIENT_BUFFER: throw insufficient_buffer();
    case protocol::WAIT_FOR_IDLING: throw wait_for_idling();
    default: throw unidentified_device_error("Unknown error code.");
    }
}

}  // namespace

void handle_error(int code, std::string const& path, std::string const& operation, unsigned int user)
{
    switch (code) {
    // A success code reaching here is a misuse of the call, reported as invalid_function.
    case protocol::OPERATION_SUCCEEDED: throw invalid_function("Invalid error code.");
    case protocol::REBOOTING: return;
    case protocol::TRY_AGAIN: throw try_again();
    default: break;
    }
    // The range is half-open: UNIDENTIFIED_DEVICE_ERROR itself goes to throw_device_error, as does
    // any code outside it that matched no case above, ending in unidentified_device_error("Unknown
    // error code.").
    if (code >= protocol::UNIDENTIFIED_HOST_ERROR && code < protocol::UNIDENTIFIED_DEVICE_ERROR)
        throw_host_error(code, path, operation, user);
    throw_device_error(code);
}

}  // namespace kelvo::core
