#pragma once
#include <QNetworkReply>
#include <QString>

// What the reply handlers read of a finished (or timed-out) reply before
// judging and logging it. The body is not part of it: reading it consumes it.
struct ReplyFacts {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int httpStatus = 0;  // 0 when the reply carried none
    QString reasonPhrase;
    QString url;  // in full
    QString redirectTarget;

    static ReplyFacts of(const QNetworkReply& reply);
};
