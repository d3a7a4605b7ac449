#include "TransferRate.h"

#include <QDateTime>
#include <limits>

namespace VantorLib {

namespace {

// Megabytes per second; the cases of a zero duration are spelled out
// rather than left to a division by zero.
double megabytesPerSecond(qint64 bytes, qint64 seconds)
{
    if (seconds != 0)
        return double(bytes) / 1000000.0 / double(seconds);
    return bytes == 0 ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
}

}  // namespace

QString TransferRate::describe(qint64 bytes, qint64 seconds)
{
    const QString duration = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("hh:mm:ss"));
    return QStringLiteral("write size: %1 duration: %2, rate (MB/sec): %3")
        .arg(QString::number(bytes), duration, QString::number(megabytesPerSecond(bytes, seconds), 'g', 6));
}

}  // namespace VantorLib
