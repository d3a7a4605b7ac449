/*
 * Turns a network-link result code into a throw through one switch; only code 1 returns.
 */
#include "kelvo/dorvik/check_generic_error.hpp"

#include "kelvo/exceptions.hpp"

namespace kelvo {
namespace dorvik {

void check_generic_error(int code, std::string const& text)
{
    switch (code) {
    // 1 is REBOOTING, the only code that lets the caller go on.
    case 1: return;
    case 100: throw unidentified_host_error();
    case 101: throw invalid_command();
    case 102: throw invalid_parameter();
    // Only these path errors, 103 to 105, carry the caller's text.
    case 103: throw no_such_file_or_directory(text);
    case 104: throw directory_exists(text);
    case 105: throw file_exists(text);
    case 106: throw operation_not_permitted();
    case 107: throw no_such_user();
    case 108: throw operation_timed_out();
    case 200: throw unidentified_device_error();
    case 201: throw not_implemented();
    case 202: throw device_busy();
    case 203: throw invalid_content();
    case 204: throw checksum_failure();
    case 205: throw disk_full();
    case 206: throw prerequisite_not_met();
    case 207: throw insufficient_buffer();
    case 208: throw wait_for_idling();
    // The transport's own time-out maps to the same exception as the device's 108.
    case 220: throw operation_timed_out();
    case 440: throw operation_canceled();
    // Any unlisted code, including gaps between named ones such as 109, ends here with fixed text.
    default: throw bad_response("Unknown error code ");
    }
}

}  // namespace dorvik
}  // namespace kelvo
