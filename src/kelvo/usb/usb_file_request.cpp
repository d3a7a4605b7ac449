/*
 * Helpers shared by the USB links for kftp file requests. Status codes that are neither 0 nor the
 * operation's refusal go through handle_result_error, which checks REBOOTING before the general
 * USB table. Exchanges answered with TRY_AGAIN are resent through core::repeat_exchange.
 * Disk-space and directory replies are parsed from protobuf streams into library types.
 */
#include "kelvo/usb/usb_file_request.hpp"

#include "kelvo/core/disk_space_reply.hpp"
#include "kelvo/core/repeat_exchange.hpp"

#include "kelvo/bad_response.hpp"
#include "kelvo/core/status_tables.hpp"
#include "kelvo/invalid_function.hpp"
#include "kftp_error.pb.h"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"

namespace kelvo {
namespace usb {

bool settle_status(int status, int refusal, std::string const& path, std::string const& operation)
{
    // The refusal is tested before 0, so the operation's own refusal code always gives false.
    if (status == refusal)
        return false;
    if (status != 0)
        handle_result_error(status, path, operation);
    return true;
}

int repeat_while_try_again(std::function<int()> const& exchange, std::string const& operation,
                           core::resend_limit const& limit)
{
    // Only TRY_AGAIN marks a reply for resending; any other status ends the loop and is returned.
    return core::repeat_exchange(
        exchange, [](int status) { return status == protocol::TRY_AGAIN; }, operation, limit);
}
namespace {

kelvo::entry listed_entry(protocol::PbKFtpEntry const& listed)
{
    std::string name = listed.name();
    // back() needs a non-empty name; add_listed_entries skips empty names before calling this.
    if (name.back() == '/') {
        name.pop_back();
        // For example "runs/" becomes "runs" with type_t(1), while "a.txt" keeps its name with
        // type_t(2).
        return kelvo::entry(kelvo::entry::type_t(1), name, listed.size());
    }
    return kelvo::entry(kelvo::entry::type_t(2), name, listed.size());
}

}  // namespace

void handle_result_error(int status, std::string const& path, std::string const& operation)
{
    // REBOOTING is tested first, so it never reaches the general table.
    if (status == protocol::REBOOTING)
        throw invalid_function();
    handle_error(status, path, operation);
}

kelvo::disk_space parse_disk_space(std::istream& result)
{
    protocol::PbKFtpDiskSpaceResult space;
    if (!space.ParseFromIstream(&result))
        throw bad_response("Failed to parse disk space information.");
    return core::disk_space_of(space);
}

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
        // Set insertion drops an entry that compares equal to one already in out.
        out.insert(listed_entry(listed));
    }
    return true;
}

}  // namespace usb
}  // namespace kelvo
