#include "LogClock.h"

namespace VantorLib {

namespace {

// How long the local time's offset from UTC is taken as known. Asking for the
// local time makes the C library look at the time-zone files again; the log
// asks for every line.
const qint64 kOffsetKnownForMs = 60 * 1000;

}  // namespace

LogClock::~LogClock() = default;

QDateTime LogClock::now() const
{
    const QDateTime utc = QDateTime::currentDateTimeUtc();
    const qint64 ms = utc.toMSecsSinceEpoch();
    if (ms >= _offsetKnownUntilMs.load() || ms < _offsetKnownUntilMs.load() - kOffsetKnownForMs) {
        _offsetSeconds = QDateTime::currentDateTime().offsetFromUtc();
        _offsetKnownUntilMs = ms + kOffsetKnownForMs;
    }
    return utc.toOffsetFromUtc(_offsetSeconds.load());
}

QDateTime LogClock::created(const QFileInfo& file) const
{
    const QDateTime birth = file.birthTime();
    return birth.isValid() ? birth : file.lastModified();
}

const LogClock& LogClock::system()
{
    static const LogClock clock;
    return clock;
}

}  // namespace VantorLib
