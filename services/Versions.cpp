/*
 * Turns kelvo version objects into display texts: the linked library's own version, and a device's
 * version as three numbers joined by dots.
 */
#include "Versions.h"

#include "kelvo/library_version.hpp"

namespace VantorLib {

Versions::Versions()
    : QObject(nullptr)
{
}

QString Versions::libkelvo2()
{
    return versionText(kelvo::library_version());
}

QString Versions::versionText(const kelvo::version& version)
{
    // An uninitialized version is tested first, so it never reaches specifier() or string().
    if (version.is_uninitialized())
        return QString();
    if (version.is_latest())
        return QString::fromStdString(version.specifier());
    return QString::fromStdString(version.string());
}

QString Versions::deviceVersionText(const kelvo::version& version)
{
    const std::size_t undefined = kelvo::version::undefined();
    if (version.major() == undefined || version.minor() == undefined || version.patch() == undefined)
        return QString();
    return QStringLiteral("%1.%2.%3").arg(version.major()).arg(version.minor()).arg(version.patch());
}

}  // namespace VantorLib
