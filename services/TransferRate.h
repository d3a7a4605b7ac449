#pragma once
#include <QString>

namespace VantorLib {

// The log line that reports one file transfer to a device.
class TransferRate {
public:
    // "write size: <bytes> duration: <hh:mm:ss>, rate (MB/sec): <rate>". The
    // duration is a time of day, so it wraps after 24 hours; the rate has 6
    // significant digits, and a transfer of less than a second shows it as
    // "inf" ("nan" when nothing was sent either).
    static QString describe(qint64 bytes, qint64 seconds);
};

}  // namespace VantorLib
