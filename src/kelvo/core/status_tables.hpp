#pragma once
#include <string>

// The one place where device status codes, and the failure reasons of the
// USB HID framing, become exceptions of the library's family. The tables
// stand side by side in status_tables.cpp, one row per code, one column per
// table. Each entry point throws the exception that its table gives for the
// code and returns only where the table raises nothing.

namespace kelvo {
namespace core {

// The session's queries and host notifications. `path` is the request's
// device path (empty for every caller), `operation` the name of the query
// or notification and `user` the user number the request addressed (0 when
// none). A stream failure of the network link is kelvo::link_lost (one
// whose write found no room in time kelvo::operation_timed_out). Returns for
// REBOOTING.
void handle_error(int code, std::string const& path, std::string const& operation, unsigned int user);

}  // namespace core

namespace usb {

// The file operations and the free-space query of every USB link: `path`
// is the caller's path (empty for the free-space query) and `operation` the
// operation text ("GET", "PUT", "MERGE", "REMOVE", "GET_DISK_SPACE").
// Returns for REBOOTING.
void handle_error(int status, std::string const& path, std::string const& operation);

// The reason (an errno value) for which a report primitive of the HID
// framing failed during a transfer, and during a stop acknowledgement,
// whose rule is narrower. Both return for 0 (no failure).
void raise_report_failure(int reason);
void raise_stop_acknowledgement_failure(int reason);

}  // namespace usb

namespace dorvik {

// The network link's results: device codes, its transport's time-out and
// cancel, and its stream failures (kelvo::link_lost: the device has gone,
// as on the USB links; kelvo::operation_timed_out for a write that found no
// room in time). `text` is the caller's path or the query's name. Returns
// for REBOOTING.
void check_generic_error(int code, std::string const& text);

}  // namespace dorvik
}  // namespace kelvo
