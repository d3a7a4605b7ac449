#include "ProcessOutput.h"

#include <QDeadlineTimer>

#include "support/hang_limit.hpp"

QByteArray waitForOutput(QProcess& process, const QByteArray& text)
{
    QByteArray output;
    QDeadlineTimer deadline(test_limits::kHangLimitMs);
    while (!output.contains(text) && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        if (process.waitForReadyRead(int(deadline.remainingTime())))
            output += process.readAll();
    }
    return output + process.readAll();
}
