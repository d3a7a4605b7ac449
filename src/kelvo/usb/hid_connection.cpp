/*
 * Wires one HID device record into an engine connection. The constructor copies the record and
 * takes the device id from its serial. It builds the shared USB file operations on the device's
 * read, write and query calls, then opens the device and starts its listener with this object as
 * handler. File operations go through files_; queries, advertisements and raw requests go to
 * device_ directly. All of them share the one cancel_ flag. Device notifications come back on the
 * listener thread through notification() and go to the dispatcher.
 */
#include "kelvo/usb/hid_connection.hpp"

#include "kelvo/usb/serial_device_id.hpp"

namespace kelvo {
namespace usb {
namespace {

usb_notification_dispatcher::rules const notification_rules{
    "src/kelvo/usb/hid_connection", "virtual bool kelvo::usb::hid_connection::notification(int, std::stringstream &)",
    true, true};

}  // namespace

hid_connection::hid_connection(hid_device const& record, core::engine_port& engine)
    : device_(record),
      device_id_(serial_device_id(record.serial())),
      files_({[this](std::stringstream& header, std::ostream& reply) { return device_.read(header, reply, cancel_); },
              [this](std::stringstream& header, std::istream& data) { return device_.write(header, data, cancel_); },
              [this](int id, std::stringstream& params, std::stringstream& result) {
                  return device_.query(id, params, result, cancel_);
              }},
             [](std::string const&, std::string const&) { return "Failed to parse directory information."; }),
      notifications_(engine, device_id_, notification_rules)
{
    // The result of open() is ignored. After a failed open the device is closed, so start() still
    // runs, but its listener returns at its first wait and every operation fails.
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

void hid_connection::resends(core::resend_limit const& limit)
{
    files_.resends(limit);
}

kelvo::disk_space hid_connection::disk_free() const
{
    return files_.disk_free();
}

bool hid_connection::fetch(std::string& path, std::set<kelvo::entry>& out)
{
    return files_.fetch(path, out);
}

bool hid_connection::create(std::string& path)
{
    return files_.create(path);
}

bool hid_connection::remove(std::string& path)
{
    return files_.remove(path);
}

void hid_connection::read(std::string& path, std::ostream& out)
{
    files_.read(path, out);
}

void hid_connection::write(std::string& path, std::istream& in)
{
    files_.write(path, in);
}

void hid_connection::merge(std::string& path, std::istream& in)
{
    files_.merge(path, in);
}

void hid_connection::cancel()
{
    // Moves the flag only from 0 to 1, so a flag that is already raised is left as it is.
    int lowered = 0;
    cancel_.compare_exchange_strong(lowered, 1);
}

void hid_connection::revoke()
{
    // Moves the flag only from 1 to 0. A cancel that the device code has already taken, and reset,
    // stays at 0.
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
    // Only the stream that matches `read` is used; the other one is ignored.
    return read ? device_.read(header, out, cancel_) : device_.write(header, in, cancel_);
}

int hid_connection::disconnect()
{
    return 0;
}

void hid_connection::close() {}

void hid_connection::stop()
{
    // The flag is raised before the listener is stopped, so a running operation that is waiting on
    // the device can see the cancel at its next check.
    cancel();
    device_.stop();
}

bool hid_connection::notification(int id, std::stringstream& params)
{
    return notifications_.dispatch(id, params);
}

}  // namespace usb
}  // namespace kelvo
