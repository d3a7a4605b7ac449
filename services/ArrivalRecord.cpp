/*
 * Builds the registration record of a device from the session's active link, if there is one, and
 * from the description read from the device, turning the library's UTF-8 strings into QStrings.
 */
#include "ArrivalRecord.h"

#include <string>

#include "Versions.h"
#include "kelvo/device_info.hpp"
#include "kelvo/session.hpp"

namespace VantorLib {

namespace {

QString text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), int(utf8.size()));
}

}  // namespace

TCData ArrivalRecord::build(const kelvo::session& session, const kelvo::device_info& info, CPStateFlag state)
{
    void* const link = session.active();
    // Without an active link, the name and type stay empty and the record is marked as having no
    // link.
    const QString name = link ? text(session.name(link)) : QString();
    const QString type = link ? text(session.type(link)) : QString();
    return TCData(session.device_id(), name, text(info.model()), link != nullptr, type,
                  Versions::deviceVersionText(info.bootloader()), Versions::deviceVersionText(info.platform()),
                  Versions::deviceVersionText(info.firmware()), text(info.product_color()),
                  text(info.product_design()), state);
}

}  // namespace VantorLib
