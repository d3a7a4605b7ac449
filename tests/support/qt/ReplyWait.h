#pragma once
#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

#include "support/hang_limit.hpp"

// Runs the event loop until reply has finished, at most timeoutMs; whether
// it has.
inline bool waitForFinished(QNetworkReply& reply, int timeoutMs = test_limits::kHangLimitMs)
{
    if (reply.isFinished())
        return true;
    QEventLoop loop;
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return reply.isFinished();
}
