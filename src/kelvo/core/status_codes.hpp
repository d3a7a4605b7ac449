#pragma once
#include <string>

namespace kelvo::core {

// Throws the exception of the library's family that a device status code
// (a value of protocol::PbKFtpError, or any other number) stands for. Returns
// only for 1 (REBOOTING), which is no error. path is the device path of the
// request, operation the name of the query or notification and user the user
// number that the request addressed (0 when none).
void handle_error(int code, std::string const& path, std::string const& operation, unsigned int user);

}  // namespace kelvo::core
