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
    QByteArray contentEncoding;  // the reply's Content-Encoding, lower case; empty when none

    static ReplyFacts of(const QNetworkReply& reply);

    // The one rule for every transfer and download: it is done only when the
    // whole body arrived, that is without a transport error (a reply cut off,
    // timed out or aborted has one) and, where the server declared a length,
    // with exactly that many bytes (hasAllBytes); and its end is proven. The
    // transfers ask for the identity coding (BinaryTransferManager), so that
    // Qt decodes nothing and keeps the length: an unencoded body is proven by
    // the above. A body the server encoded anyway is proven only by decoding
    // it to the end of its stream (Qt reports no error for a compressed
    // stream cut short): isWhole refuses it, for a body that is not held in
    // memory; a caller that holds the whole body decodes it (EncodedBody).
    // A refused request arrives whole all the same: each caller judges the
    // status itself.
    bool isWhole(qint64 receivedBytes) const;
    bool hasAllBytes(qint64 receivedBytes) const;
    // Whether the body is sent as it is (no Content-Encoding, or "identity").
    bool isUnencoded() const;
    // Whether the server answered with an error status (4xx or 5xx).
    bool isRefused() const;
    // A network error that is not just the one Qt gives a refused reply for
    // its status (AuthenticationRequiredError for 401, InternalServerError
    // for 500, ...).
    bool hasTransportError() const;
};
