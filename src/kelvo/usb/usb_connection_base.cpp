/*
 * Wires the shared file operations to the subclass's read2, write2 and query through lambdas on
 * `this`, and forwards each public file call to them. Notifications are traced, then dispatched
 * with this device's id. The serial text is parsed into the device id once, at construction, and
 * both stay constant.
 */
#include "kelvo/usb/usb_connection_base.hpp"

#include "kelvo/trace.hpp"
#include "kelvo/usb/serial_device_id.hpp"

namespace kelvo {
namespace usb {
namespace {

char const source[] = "src/kelvo/usb/usb_connection_base";

// The trace source and function name that the dispatcher uses for this class's notifications.
usb_notification_dispatcher::rules const notification_rules{
    source, "void kelvo::usb::usb_connection_base::dispatch_notification(int, const std::string &)", false, false};

}  // namespace

// The members are initialised in declaration order, so device_id_ is set before notifications_
// receives it. The lambdas call virtual methods through `this`, so they must not run before the
// derived object is complete.
usb_connection_base::usb_connection_base(std::string const& serial_text, core::engine_port& engine)
    : serial_text_(serial_text),
      device_id_(serial_device_id(serial_text)),
      files_({[this](std::stringstream& header, std::ostream& reply) { return read2(header, reply); },
              [this](std::stringstream& header, std::istream& data) { return write2(header, data); },
              [this](int id, std::stringstream& params, std::stringstream& result) {
                  return query(id, params, result);
              }},
             [this](std::string const& path, std::string const& error) { return listing_failure(path, error); }),
      notifications_(engine, device_id_, notification_rules)
{
}

usb_connection_base::~usb_connection_base() = default;

void usb_connection_base::resends(core::resend_limit const& limit)
{
    files_.resends(limit);
}

kelvo::disk_space usb_connection_base::disk_free() const
{
    return files_.disk_free();
}

bool usb_connection_base::fetch(std::string& path, std::set<kelvo::entry>& out)
{
    return files_.fetch(path, out);
}

// The default detail text. It ignores the path and the parse error; an override can use them.
std::string usb_connection_base::listing_failure(std::string const&, std::string const&) const
{
    return "Failed to parse directory information.";
}

bool usb_connection_base::create(std::string& path)
{
    return files_.create(path);
}

bool usb_connection_base::remove(std::string& path)
{
    return files_.remove(path);
}

void usb_connection_base::read(std::string& path, std::ostream& out)
{
    files_.read(path, out);
}

void usb_connection_base::write(std::string& path, std::istream& in)
{
    files_.write(path, in);
}

void usb_connection_base::merge(std::string& path, std::istream& in)
{
    files_.merge(path, in);
}

int usb_connection_base::request(std::stringstream& header, std::stringstream& reply, std::stringstream& data,
                                 bool read)
{
    // Unlike the file operations, this sends once with no TRY_AGAIN repetition. A read fills
    // `reply` and ignores `data`; a write sends `data` and leaves `reply` alone.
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
    // The parameter bytes are copied into a stream for the dispatcher.
    std::stringstream params(parameters);
    notifications_.dispatch(id, params);
}

}  // namespace usb
}  // namespace kelvo
