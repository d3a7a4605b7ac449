/*
 * Reads this process's usage from the kernel: CPU time through getrusage, and resident memory from
 * the VmRSS line of /proc/self/status.
 */
#include "ProcessUsage.h"

#include <sys/resource.h>

#include <QFile>
#include <QRegularExpression>

double ProcessUsage::cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart: 1 s 600000 µs of user time plus 2 s 500000 µs of
    // system time gives 3 + 1.1 = 4.1 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

qint64 ProcessUsage::residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // MultilineOption lets ^ match at the start of each line of the whole file.
    const QRegularExpression line(QStringLiteral("^VmRSS:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const auto found = line.match(QString::fromLatin1(status.readAll()));
    return found.hasMatch() ? found.captured(1).toLongLong() : -1;
}
