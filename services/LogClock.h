#pragma once
#include <QDateTime>
#include <QFileInfo>

namespace VantorLib {

// Where the log takes the time of day and the age of its files from. The
// system's clock unless a test installs its own (Logger::setClock).
class LogClock {
public:
    virtual ~LogClock();
    virtual QDateTime now() const;
    // The creation time the file system reports; its last change where the
    // file system keeps no creation time.
    virtual QDateTime created(const QFileInfo& file) const;

    static const LogClock& system();
};

}  // namespace VantorLib
