/*
 * Reads the time-out setting as a 64-bit integer, so that over-long digits are capped rather than
 * failing and falling back to the default.
 */
#include "NetworkRequestTimeout.h"

#include <QString>
#include <climits>

#include "SettingsCache.h"

namespace {

const int kDefaultSeconds = 60;
// The cap keeps milliseconds() within an int: with INT_MAX at 2147483647, this is 2147483 seconds.
const int kMaximumSeconds = INT_MAX / 1000;

}  // namespace

int NetworkRequestTimeout::seconds()
{
    bool ok = false;
    const qlonglong value =
        VantorLib::SettingsCache::value(QStringLiteral("nwreqtimer")).trimmed().toLongLong(&ok);
    if (!ok || value <= 0)
        return kDefaultSeconds;
    return int(qMin<qlonglong>(value, kMaximumSeconds));
}

int NetworkRequestTimeout::milliseconds()
{
    return seconds() * 1000;
}
