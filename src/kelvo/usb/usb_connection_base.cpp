#include "kelvo/usb/usb_connection_base.hpp"

#include "kelvo/bad_response.hpp"
#include "kelvo/core/engine_port.hpp"
#include "kelvo/core/status_tables.hpp"
#include "kelvo/trace.hpp"
#include "kelvo/usb/serial_device_id.hpp"
#include "kelvo/usb/usb_file_request.hpp"
#include "kftp_error.pb.h"
#include "kftp_notification.pb.h"
#include "kftp_request.pb.h"
#include "kftp_response.pb.h"

namespace kelvo {
namespace usb {
namespace {

char const source[] = "src/kelvo/usb/usb_connection_base";

void reset(std::stringstream& stream)
{
    stream.str(std::string());
    stream.clear();
}

}  // namespace

usb_connection_base::usb_connection_base(std::string const& serial_text, core::engine_port& engine)
    : serial_text_(serial_text), device_id_(serial_device_id(serial_text)), engine_(engine)
{
}

usb_connection_base::~usb_connection_base() = default;

int usb_connection_base::send_request(int command, std::string const& path, std::ostream* out, std::istream* data)
{
    std::stringstream header = operation_header(command, path);
    if (out)
        return read2(header, *out);
    std::stringstream nothing;
    return write2(header, data ? *data : nothing);
}

int usb_connection_base::send_until_served(int command, std::string const& path, std::stringstream* reply)
{
    auto const once = [&] {
        if (reply)
            reset(*reply);
        return send_request(command, path, reply, nullptr);
    };
    return repeat_while_try_again(once, path, resends_);
}

int usb_connection_base::query_until_served(std::stringstream& result) const
{
    // query() is the transport's and not const; the free-space query
    // changes nothing of this object.
    auto& self = const_cast<usb_connection_base&>(*this);
    auto const once = [&] {
        std::stringstream params;
        reset(result);
        return self.query(protocol::GET_DISK_SPACE, params, result);
    };
    return repeat_while_try_again(once, "GET_DISK_SPACE", resends_);
}

void usb_connection_base::resends(core::resend_limit const& limit)
{
    resends_ = limit;
}

kelvo::disk_space usb_connection_base::disk_free() const
{
    std::stringstream result;
    if (int const status = query_until_served(result))
        handle_result_error(status, "", "GET_DISK_SPACE");
    return parse_disk_space(result);
}

bool usb_connection_base::fetch(std::string& path, std::set<kelvo::entry>& out)
{
    std::stringstream reply;
    int const status = send_until_served(protocol::PbKFtpOperation::GET, folder_path(path), &reply);
    if (!settle_status(status, protocol::FILE_EXISTS, path, "GET"))
        return false;
    std::string error;
    if (!add_listed_entries(reply, out, error))
        throw bad_response(listing_failure(path, error));
    return true;
}

std::string usb_connection_base::listing_failure(std::string const&, std::string const&) const
{
    return "Failed to parse directory information.";
}

bool usb_connection_base::create(std::string& path)
{
    int const status = send_until_served(protocol::PbKFtpOperation::PUT, folder_path(path), nullptr);
    return settle_status(status, protocol::DIRECTORY_EXISTS, path, "PUT");
}

bool usb_connection_base::remove(std::string& path)
{
    int const status = send_until_served(protocol::PbKFtpOperation::REMOVE, path, nullptr);
    return settle_status(status, protocol::NO_SUCH_FILE_OR_DIRECTORY, path, "REMOVE");
}

void usb_connection_base::read(std::string& path, std::ostream& out)
{
    if (int const status = send_request(protocol::PbKFtpOperation::GET, path, &out, nullptr))
        handle_error(status, path, "GET");
}

void usb_connection_base::write(std::string& path, std::istream& in)
{
    if (int const status = send_request(protocol::PbKFtpOperation::PUT, path, nullptr, &in))
        handle_error(status, path, "PUT");
}

void usb_connection_base::merge(std::string& path, std::istream& in)
{
    if (int const status = send_request(protocol::PbKFtpOperation::MERGE, path, nullptr, &in))
        handle_error(status, path, "MERGE");
}

int usb_connection_base::request(std::stringstream& header, std::stringstream& reply, std::stringstream& data,
                                 bool read)
{
    return read ? read2(header, reply) : write2(header, data);
}

void usb_connection_base::notification_in(int id, std::string const& parameters)
{
    tracef(source, __LINE__, "void kelvo::usb::usb_connection_base::notification_in(int, const std::string &)",
           "notification with id: %i", id);
    dispatch_notification(id, parameters);
}

void usb_connection_base::dispatch_notification(int id, std::string const& parameters)
{
    engine_.notification_received(device_id_, id, parameters);
    switch (id) {
    case protocol::FILESYSTEM_MODIFIED: {
        protocol::PbKFtpFilesystemModifiedParams modified;
        if (modified.ParseFromString(parameters))
            tracef(source, __LINE__,
                   "void kelvo::usb::usb_connection_base::dispatch_notification(int, const std::string &)", "%s",
                   "FIXME: implement.");
        break;
    }
    case protocol::IDLING:
        engine_.idling(device_id_);
        break;
    case protocol::BATTERY_STATUS:
        battery_status(parameters);
        break;
    case protocol::SYNC_REQUIRED:
        engine_.sync_required(device_id_);
        break;
    default:
        break;
    }
}

void usb_connection_base::battery_status(std::string const& parameters)
{
    protocol::PbKFtpBatteryStatusResult battery;
    if (!battery.ParseFromString(parameters))
        return;
    int const percent = int(battery.battery_status());
    if (battery.has_charging() && battery.charging())
        engine_.battery_status_change(device_id_, percent, true);
    else
        engine_.battery_status_change(device_id_, percent);
}

}  // namespace usb
}  // namespace kelvo
