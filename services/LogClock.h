#pragma once
#include <QDateTime>
#include <QFileInfo>
#include <atomic>

namespace VantorLib {

// Where the log takes the time of day and the age of its files from. The
// system's clock unless a test installs its own (Logger::setClock).
// now() is the local time of day.
class LogClock {
public:
    virtual ~LogClock();
    virtual QDateTime now() const;
    // The creation time the file system reports; its last change where the
    // file system keeps no creation time.
    virtual QDateTime created(const QFileInfo& file) const;

    static const LogClock& system();

private:
    // The local offset from UTC, looked up again once a minute (and when the
    // clock is set back), so that a change of summer time reaches the log
    // within a minute. Any thread may log.
    mutable std::atomic<int> _offsetSeconds{0};
    mutable std::atomic<qint64> _offsetKnownUntilMs{0};
};

}  // namespace VantorLib
