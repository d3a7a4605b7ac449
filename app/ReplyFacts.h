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
    qint64 declaredLength = -1;  // the server's Content-Length; -1 when it gave none

    static ReplyFacts of(const QNetworkReply& reply);

    // The one rule for every transfer and download: it is done only when the
    // whole body arrived, that is without a network error (a reply cut off,
    // timed out or aborted has one) and, where the server declared a length,
    // with exactly that many bytes. (Qt drops the Content-Length of a body
    // it decompresses.)
    bool isWhole(qint64 receivedBytes) const;
};
