#pragma once
#include <string>

namespace kelvo {
namespace usb {

// The USB file-operation status table: throws the exception of the
// library's family for a device status code of a file operation or of the
// free-space query. Returns only for 1 (REBOOTING). `path` is the caller's
// path (empty for the free-space query) and `operation` the operation text
// ("GET", "PUT", "MERGE", "REMOVE" or "GET_DISK_SPACE").
void handle_error(int status, std::string const& path, std::string const& operation);

}  // namespace usb
}  // namespace kelvo
