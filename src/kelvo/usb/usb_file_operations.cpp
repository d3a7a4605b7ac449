/*
 * Implements the USB kftp file operations on three exchange callbacks. Listing, folder creation,
 * removal and the disk-space query are sent again while the status is TRY_AGAIN, within the resend
 * limit. The reply stream is reset before each try, so only the last answer's data remain. Reads,
 * writes and merges are sent once, since each attempt writes to or consumes the caller's stream. A
 * failing status goes to the status tables. fetch, create and remove instead return false on their
 * own refusal status.
 */
#include "kelvo/usb/usb_file_operations.hpp"

#include "kelvo/bad_response.hpp"
#include "kelvo/core/disk_space_reply.hpp"
#include "kelvo/core/kftp_operation.hpp"
#include "kelvo/core/repeat_exchange.hpp"
#include "kelvo/core/status_tables.hpp"
#include "kelvo/invalid_function.hpp"
#include "kftp_error.pb.h"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"

namespace kelvo {
namespace usb {
namespace {

char const disk_space_operation[] = "GET_DISK_SPACE";

// Empties the text and clears the error flags, such as eof left by a previous parse, so the next
// try writes to a good stream.
void reset(std::stringstream& stream)
{
    stream.str(std::string());
    stream.clear();
}

// Only TRY_AGAIN leads to another exchange; `operation` is the name repeat_exchange receives.
int repeat_while_try_again(std::function<int()> const& exchange, std::string const& operation,
                           core::resend_limit const& limit)
{
    return core::repeat_exchange(
        exchange, [](int status) { return status == protocol::TRY_AGAIN; }, operation, limit);
}

// The status table for an operation that has a result: REBOOTING is no
// answer there and gives kelvo::invalid_function.
void handle_result_error(int status, std::string const& path, std::string const& operation)
{
    if (status == protocol::REBOOTING)
        throw invalid_function();
    handle_error(status, path, operation);
}

// False when the status is the operation's own refusal, true for success;
// every other status goes to the table.
bool settle_status(int status, int refusal, std::string const& path, std::string const& operation)
{
    // The refusal is compared first: e.g. remove answered NO_SUCH_FILE_OR_DIRECTORY returns false
    // instead of throwing.
    if (status == refusal)
        return false;
    if (status != protocol::OPERATION_SUCCEEDED)
        handle_result_error(status, path, operation);
    return true;
}

kelvo::entry listed_entry(protocol::PbKFtpEntry const& listed)
{
    std::string name = listed.name();
    // name.back() needs a non-empty name, which add_listed_entries ensures. E.g. "logs/" becomes
    // folder "logs" and "a.txt" a file.
    if (name.back() == '/') {
        name.pop_back();
        return kelvo::entry(kelvo::entry::directory, name, listed.size());
    }
    return kelvo::entry(kelvo::entry::file, name, listed.size());
}

// Adds the entries of a PbKFtpDirectory reply to `out` (set insertion,
// nothing cleared): a name ending in "/" is a folder named without that one
// "/", any other a file; nameless entries are skipped. False when the reply
// does not parse; `error` then holds its initialization-error text.
bool add_listed_entries(std::istream& reply, std::set<kelvo::entry>& out, std::string& error)
{
    protocol::PbKFtpDirectory directory;
    if (!directory.ParseFromIstream(&reply)) {
        error = directory.InitializationErrorString();
        return false;
    }
    for (auto const& listed : directory.entries()) {
        // A nameless entry cannot be addressed on the device.
        if (listed.name().empty() || listed.name() == "/")
            continue;
        // This is std::set insertion, so an entry equal to one already in `out` is not added
        // again.
        out.insert(listed_entry(listed));
    }
    return true;
}

}  // namespace

usb_file_operations::usb_file_operations(exchanges link, listing_failure failure)
    : link_(std::move(link)), listing_failure_(std::move(failure))
{
}

void usb_file_operations::resends(core::resend_limit const& limit)
{
    resends_ = limit;
}

int usb_file_operations::send_request(int command, std::string const& path, std::ostream* out,
                                      std::istream* data) const
{
    std::stringstream header = core::operation_header(command, path);
    // A non-null `out` makes a read. Otherwise it is a write, sent with an empty stream when
    // `data` is null, as create and remove send it.
    if (out)
        return link_.read(header, *out);
    std::stringstream nothing;
    return link_.write(header, data ? *data : nothing);
}

int usb_file_operations::send_until_served(int command, std::string const& path, std::stringstream* reply) const
{
    // Each try empties `reply` first, so data from a TRY_AGAIN answer do not precede the final
    // answer. A null `reply` makes the request a write with no data.
    auto const once = [&] {
        if (reply)
            reset(*reply);
        return send_request(command, path, reply, nullptr);
    };
    // The path serves as the operation text for repeat_exchange.
    return repeat_while_try_again(once, path, resends_);
}

kelvo::disk_space usb_file_operations::disk_free() const
{
    std::stringstream result;
    // `params` stays empty, so GET_DISK_SPACE is sent without parameters.
    auto const once = [&] {
        std::stringstream params;
        reset(result);
        return link_.query(protocol::GET_DISK_SPACE, params, result);
    };
    // Any status other than 0 left after the repetition goes to the table with an empty path.
    if (int const status = repeat_while_try_again(once, disk_space_operation, resends_))
        handle_result_error(status, "", disk_space_operation);
    protocol::PbKFtpDiskSpaceResult space;
    if (!space.ParseFromIstream(&result))
        throw bad_response("Failed to parse disk space information.");
    return core::disk_space_of(space);
}

bool usb_file_operations::fetch(std::string const& path, std::set<kelvo::entry>& out) const
{
    std::stringstream reply;
    // The request uses the folder form of the path, while the status table and listing_failure get
    // the caller's path.
    int const status = send_until_served(protocol::PbKFtpOperation::GET, core::folder_path(path), &reply);
    if (!settle_status(status, protocol::FILE_EXISTS, path, "GET"))
        return false;
    std::string error;
    // On a parse failure `out` is unchanged, since entries are only added after the whole reply
    // parses.
    if (!add_listed_entries(reply, out, error))
        throw bad_response(listing_failure_(path, error));
    return true;
}

bool usb_file_operations::create(std::string const& path) const
{
    // PUT with the folder form of the path and no data; DIRECTORY_EXISTS makes it return false.
    int const status = send_until_served(protocol::PbKFtpOperation::PUT, core::folder_path(path), nullptr);
    return settle_status(status, protocol::DIRECTORY_EXISTS, path, "PUT");
}

bool usb_file_operations::remove(std::string const& path) const
{
    int const status = send_until_served(protocol::PbKFtpOperation::REMOVE, path, nullptr);
    return settle_status(status, protocol::NO_SUCH_FILE_OR_DIRECTORY, path, "REMOVE");
}

void usb_file_operations::read(std::string const& path, std::ostream& out) const
{
    // Sent once. Any nonzero status, TRY_AGAIN and REBOOTING included, goes straight to
    // handle_error.
    if (int const status = send_request(protocol::PbKFtpOperation::GET, path, &out, nullptr))
        handle_error(status, path, "GET");
}

void usb_file_operations::write(std::string const& path, std::istream& in) const
{
    // `in` is consumed by the write, so the request is not sent again.
    if (int const status = send_request(protocol::PbKFtpOperation::PUT, path, nullptr, &in))
        handle_error(status, path, "PUT");
}

void usb_file_operations::merge(std::string const& path, std::istream& in) const
{
    if (int const status = send_request(protocol::PbKFtpOperation::MERGE, path, nullptr, &in))
        handle_error(status, path, "MERGE");
}

}  // namespace usb
}  // namespace kelvo
