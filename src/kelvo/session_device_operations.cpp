// kelvo::session's device information, reset, synchronisation and ADB
// operations.
#include <sstream>

#include "device.pb.h"
#include "kelvo/bad_data.hpp"
#include "kelvo/core/session_access.hpp"
#include "kelvo/core/session_exchanges.hpp"
#include "kelvo/session.hpp"
#include "kftp_notification.pb.h"
#include "kftp_request.pb.h"

namespace kelvo {
namespace {

using core::exchange_rule;
using core::resend_group;

// Overwrites every part of `to`, so that one object may take several
// conversions in turn.
version& pbversion2version(PbVersion const& from, version& to)
{
    // Absent fields become version::undefined() or an empty specifier instead of keeping earlier
    // values.
    to.major(from.has_major() ? from.major() : version::undefined());
    to.minor(from.has_minor() ? from.minor() : version::undefined());
    to.patch(from.has_patch() ? from.patch() : version::undefined());
    to.specifier(from.has_specifier() ? from.specifier() : std::string());
    return to;
}

device_info to_device_info(data::PbDeviceInfo const& record)
{
    device_info info;
    // One version object is reused for all three conversions, since pbversion2version rewrites
    // every part of it.
    version converted;
    // Fields missing from the record leave device_info's defaults in place.
    if (record.has_model_name())
        info.model(record.model_name());
    if (record.has_bootloader_version())
        info.bootloader(pbversion2version(record.bootloader_version(), converted));
    if (record.has_platform_version())
        info.platform(pbversion2version(record.platform_version(), converted));
    if (record.has_device_version())
        info.firmware(pbversion2version(record.device_version(), converted));
    if (record.has_product_color())
        info.product_color(record.product_color());
    if (record.has_product_design())
        info.product_design(record.product_design());
    return info;
}

}  // namespace

device_info session::info() const
{
    std::stringstream bytes;
    // read() is not const, so this const member casts the constness away; the whole record is read
    // into memory before it is parsed.
    const_cast<session&>(*this).read("/DEVICE.BPB", bytes);
    data::PbDeviceInfo record;
    if (!record.ParseFromIstream(&bytes))
        throw bad_data();
    return to_device_info(record);
}

void session::reset(bool sleep, bool do_factory_defaults, bool ota_fwupdate)
{
    protocol::PbKFtpFactoryResetParams params;
    params.set_sleep(sleep);
    params.set_do_factory_defaults(do_factory_defaults);
    params.set_ota_fwupdate(ota_fwupdate);
    // The rule's operation label FACTORY_RESET differs from the RESET id that is sent.
    core::send_notification(core::core_session_of(*this), protocol::RESET, &params,
                            exchange_rule{resend_group::setting_query, "FACTORY_RESET"});
}

long long session::timestamp() const
{
    return 0;
}

void session::start_sync()
{
    core::send_notification(core::core_session_of(*this), protocol::START_SYNC, nullptr,
                            exchange_rule{resend_group::sync_notification, "START_SYNC"});
}

void session::stop_sync()
{
    // A plain stop means a completed synchronisation with no description.
    stop_sync(true, nullptr);
}

void session::stop_sync(bool completed)
{
    stop_sync(completed, nullptr);
}

void session::stop_sync(char const* description)
{
    // A description alone marks the sync as not completed: stop_sync("busy") sends completed=false
    // with "busy", while stop_sync(nullptr) sends completed=true.
    stop_sync(description == nullptr, description);
}

void session::stop_sync(bool completed, char const* description)
{
    protocol::PbKFtpStopSyncParams params;
    params.set_completed(completed);
    // A description is dropped when completed is true, so stop_sync(true, "x") sends completed
    // alone.
    if (description && !completed)
        params.set_description(description);
    core::send_notification(core::core_session_of(*this), protocol::STOP_SYNC, &params,
                            exchange_rule{resend_group::sync_notification, "STOP_SYNC"});
}

void session::enable_adb(bool enable)
{
    protocol::PbKFtpSetAdbModeParams params;
    params.set_enable(enable);
    // Unlike the sync calls, ADB mode is sent as a query rather than a notification.
    core::send_query(core::core_session_of(*this), protocol::SET_ADB_MODE, &params,
                     exchange_rule{resend_group::setting_query, "SET_ADB_MODE"});
}

}  // namespace kelvo
