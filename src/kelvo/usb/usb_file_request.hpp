#pragma once
#include <functional>
#include <istream>
#include <set>
#include <sstream>
#include <string>

#include "kelvo/core/kftp_operation.hpp"
#include "kelvo/core/resend_limit.hpp"
#include "kelvo/disk_space.hpp"
#include "kelvo/entry.hpp"

namespace kelvo {
namespace usb {

// What the USB links share in building kftp file requests and reading
// their replies.

using core::folder_path;
using core::operation_header;

// Runs `exchange` again while the device answers TRY_AGAIN, within `limit`
// (then kelvo::try_again): the caller holds the session meanwhile.
int repeat_while_try_again(std::function<int()> const& exchange, std::string const& operation,
                           core::resend_limit const& limit);

// The status table for an operation that has a result: 1 (REBOOTING) is no
// answer there and gives kelvo::invalid_function.
void handle_result_error(int status, std::string const& path, std::string const& operation);

// Settles the status of a listing, folder creation or removal: false when it
// is the operation's own refusal (`refusal`), true for 0, else the table.
bool settle_status(int status, int refusal, std::string const& path, std::string const& operation);

// Parses a GET_DISK_SPACE result; kelvo::bad_response when it does not parse.
kelvo::disk_space parse_disk_space(std::istream& result);

// Parses a PbKFtpDirectory reply into `out` (set insertion, nothing
// cleared): a name ending in "/" is a folder named without that one "/",
// any other a file; nameless entries are skipped. False when the reply
// does not parse; `error` then holds its initialization-error text.
bool add_listed_entries(std::istream& reply, std::set<kelvo::entry>& out, std::string& error);

}  // namespace usb
}  // namespace kelvo
