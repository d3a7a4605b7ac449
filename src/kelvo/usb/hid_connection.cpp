#include "kelvo/usb/hid_connection.hpp"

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

char const source[] = "src/kelvo/usb/hid_connection";
char const notification_function[] = "virtual bool kelvo::usb::hid_connection::notification(int, std::stringstream &)";

}  // namespace

hid_connection::hid_connection(hid_device const& record, core::engine_port& engine)
    : device_(record), engine_(engine), device_id_(serial_device_id(record.serial()))
{
    device_.open(false);
    device_.start(*this);
}

hid_connection::~hid_connection()
{
    device_.stop();
}

bool hid_connection::type(std::string& out) const
{
    out = "HID";
    return true;
}

bool hid_connection::name(std::string& out) const
{
    out.clear();
    return true;
}

int hid_connection::send_request(int command, std::string const& path, std::ostream* out, std::istream* data) const
{
    std::stringstream header = operation_header(command, path);
    if (out)
        return device_.read(header, *out, cancel_);
    std::stringstream nothing;
    return device_.write(header, data ? *data : nothing, cancel_);
}

int hid_connection::send_until_served(int command, std::string const& path, std::stringstream* reply) const
{
    auto const once = [&] {
        if (reply) {
            reply->str(std::string());
            reply->clear();
        }
        return send_request(command, path, reply, nullptr);
    };
    return repeat_while_try_again(once, path, resends_);
}

void hid_connection::resends(core::resend_limit const& limit)
{
    resends_ = limit;
}

kelvo::disk_space hid_connection::disk_free() const
{
    std::stringstream result;
    auto const once = [&] {
        std::stringstream params;
        result.str(std::string());
        result.clear();
        return device_.query(protocol::GET_DISK_SPACE, params, result, cancel_);
    };
    if (int const status = repeat_while_try_again(once, "GET_DISK_SPACE", resends_))
        handle_result_error(status, "", "GET_DISK_SPACE");
    return parse_disk_space(result);
}

bool hid_connection::fetch(std::string& path, std::set<kelvo::entry>& out)
{
    std::stringstream reply;
    int const status = send_until_served(protocol::PbKFtpOperation::GET, folder_path(path), &reply);
    if (!settle_status(status, protocol::FILE_EXISTS, path, "GET"))
        return false;
    std::string error;
    if (!add_listed_entries(reply, out, error))
        throw bad_response("Failed to parse directory information.");
    return true;
}

bool hid_connection::create(std::string& path)
{
    int const status = send_until_served(protocol::PbKFtpOperation::PUT, folder_path(path), nullptr);
    return settle_status(status, protocol::DIRECTORY_EXISTS, path, "PUT");
}

bool hid_connection::remove(std::string& path)
{
    int const status = send_until_served(protocol::PbKFtpOperation::REMOVE, path, nullptr);
    return settle_status(status, protocol::NO_SUCH_FILE_OR_DIRECTORY, path, "REMOVE");
}

void hid_connection::read(std::string& path, std::ostream& out)
{
    if (int status = send_request(protocol::PbKFtpOperation::GET, path, &out, nullptr))
        handle_error(status, path, "GET");
}

void hid_connection::write(std::string& path, std::istream& in)
{
    if (int status = send_request(protocol::PbKFtpOperation::PUT, path, nullptr, &in))
        handle_error(status, path, "PUT");
}

void hid_connection::merge(std::string& path, std::istream& in)
{
    if (int status = send_request(protocol::PbKFtpOperation::MERGE, path, nullptr, &in))
        handle_error(status, path, "MERGE");
}

void hid_connection::cancel()
{
    int lowered = 0;
    cancel_.compare_exchange_strong(lowered, 1);
}

void hid_connection::revoke()
{
    int raised = 1;
    cancel_.compare_exchange_strong(raised, 0);
}

int hid_connection::query(int id, std::stringstream& params, std::stringstream& result)
{
    return device_.query(id, params, result, cancel_);
}

int hid_connection::advertise(int id, std::stringstream& params)
{
    return device_.advertise(id, params, cancel_);
}

int hid_connection::request(std::stringstream& header, std::stringstream& out, std::stringstream& in, bool read)
{
    return read ? device_.read(header, out, cancel_) : device_.write(header, in, cancel_);
}

int hid_connection::disconnect()
{
    return 0;
}

void hid_connection::close() {}

void hid_connection::stop()
{
    cancel();
    device_.stop();
}

bool hid_connection::notification(int id, std::stringstream& params)
{
    engine_.notification_received(device_id_, id, params.str());
    switch (id) {
    case protocol::FILESYSTEM_MODIFIED: {
        protocol::PbKFtpFilesystemModifiedParams modified;
        if (modified.ParseFromIstream(&params)) {
            tracef(source, __LINE__, notification_function, "%s", "FIXME: implement.");
            return true;
        }
        tracef(source, __LINE__, notification_function, "%s", "Failed to handle HID notification.");
        return false;
    }
    case protocol::INTERNAL_TEST_EVENT:
        return true;
    case protocol::IDLING:
        engine_.idling(device_id_);
        return true;
    case protocol::BATTERY_STATUS: {
        protocol::PbKFtpBatteryStatusResult battery;
        if (battery.ParseFromIstream(&params)) {
            int const percent = int(battery.battery_status());
            if (battery.has_charging())
                engine_.battery_status_change(device_id_, percent, battery.charging());
            else
                engine_.battery_status_change(device_id_, percent);
        }
        return true;
    }
    case protocol::SYNC_REQUIRED:
        engine_.sync_required(device_id_);
        return true;
    default:
        tracef(source, __LINE__, notification_function, "Unidentified HID notification id %lu.",
               static_cast<unsigned long>(id));
        tracef(source, __LINE__, notification_function, "%s", "Failed to handle HID notification.");
        return false;
    }
}

}  // namespace usb
}  // namespace kelvo
