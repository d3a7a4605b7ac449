/*
 * Forwards each device notification to the engine. dispatch always posts the raw id and parameters
 * first, then switches on the id to post idling, battery or sync-required messages.
 * Filesystem-modified parameters are only parsed, and unknown ids go to unknown(). The rules copy
 * fixes the trace location and decides whether failures are traced and answered false or dropped.
 */
#include "kelvo/usb/usb_notification_dispatcher.hpp"

#include "kelvo/trace.hpp"
#include "kftp_notification.pb.h"
#include "kftp_response.pb.h"

namespace kelvo {
namespace usb {
namespace {

// The closing trace line shared by both failure paths.
char const unhandled[] = "Failed to handle HID notification.";

}  // namespace

// The engine is held by reference and must outlive the dispatcher; the rules are copied.
usb_notification_dispatcher::usb_notification_dispatcher(core::engine_port& engine, unsigned long long device_id,
                                                         rules link_rules)
    : engine_(engine), device_id_(device_id), rules_(link_rules)
{
}

bool usb_notification_dispatcher::dispatch(int id, std::stringstream& params) const
{
    // str() copies the buffer without moving its read position, so the parsers below still read
    // the parameters.
    engine_.notification_received(device_id_, id, params.str());
    switch (id) {
    case protocol::FILESYSTEM_MODIFIED:
        return filesystem_modified(params);
    // Nothing is posted beyond the raw notification.
    case protocol::INTERNAL_TEST_EVENT:
        return true;
    case protocol::IDLING:
        engine_.idling(device_id_);
        return true;
    case protocol::BATTERY_STATUS:
        battery_status(params);
        return true;
    case protocol::SYNC_REQUIRED:
        engine_.sync_required(device_id_);
        return true;
    default:
        return unknown(id);
    }
}

bool usb_notification_dispatcher::filesystem_modified(std::stringstream& params) const
{
    protocol::PbKFtpFilesystemModifiedParams modified;
    if (modified.ParseFromIstream(&params)) {
        tracef(rules_.source, __LINE__, rules_.function, "%s", "FIXME: implement.");
        return true;
    }
    // A parse failure is reported only under report_unhandled.
    if (!rules_.report_unhandled)
        return true;
    tracef(rules_.source, __LINE__, rules_.function, "%s", unhandled);
    return false;
}

void usb_notification_dispatcher::battery_status(std::stringstream& params) const
{
    protocol::PbKFtpBatteryStatusResult battery;
    // A battery message that does not parse is dropped silently even under report_unhandled; the
    // raw post has already happened.
    if (!battery.ParseFromIstream(&params))
        return;
    int const percent = int(battery.battery_status());
    // If charging is present and false, charging_when_present sends the false flag; without that
    // rule only the percentage is sent. If charging is absent, the flag is never sent.
    bool const with_flag = battery.has_charging() && (rules_.charging_when_present || battery.charging());
    if (with_flag)
        engine_.battery_status_change(device_id_, percent, battery.charging());
    else
        engine_.battery_status_change(device_id_, percent);
}

bool usb_notification_dispatcher::unknown(int id) const
{
    if (!rules_.report_unhandled)
        return true;
    tracef(rules_.source, __LINE__, rules_.function, "Unidentified HID notification id %lu.",
           static_cast<unsigned long>(id));
    tracef(rules_.source, __LINE__, rules_.function, "%s", unhandled);
    return false;
}

}  // namespace usb
}  // namespace kelvo
