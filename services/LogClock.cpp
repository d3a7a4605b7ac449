#include "LogClock.h"

namespace VantorLib {

LogClock::~LogClock() = default;

QDateTime LogClock::now() const
{
    return QDateTime::currentDateTime();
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
