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
    bool chunked = false;        // sent in chunks, and the transport saw the last one (kLastChunkAttribute)
    QByteArray contentEncoding;  // the reply's Content-Encoding, lower case; empty when none
    qint64 ceiling = -1;         // the most of its body that the transfer keeps (BodyCeiling); -1: none
    // Why a coded body that the reply decoded is not its content (TransferReply); empty when it is, or when
    // the reply decoded nothing. Refused: not taken (unknown coding, too large) rather than not whole.
    QString decodingFailure;
    bool decodingRefused = false;

    // Set on a reply whose transport saw the last chunk of a chunked body:
    // curl's (CurlReply, every transfer of the page bridge) fails such a
    // body cut before it. Qt 5.15's HTTP channel cannot say so: it finishes
    // a reply whose connection closed (or was reset) while it read the body
    // as done, chunked or not, depending on which of its socket events
    // comes first. So a chunked body without a length that Qt's channel
    // brought (the content server's answer) is never proven whole.
    static const QNetworkRequest::Attribute kLastChunkAttribute;

    static ReplyFacts of(const QNetworkReply& reply);

    // The one rule for every transfer and download: it is done only when the
    // whole body arrived, that is without a transport error (a reply cut off,
    // timed out or aborted has one) and, where the server declared a length,
    // with exactly that many bytes (hasAllBytes); and its end is proven: by
    // the length met, by the last chunk of a chunked body where the transport
    // proves it (chunked), or by the status or the length 0 that
    // say there is no body at all (hasProvenEnd). A body that only a closed
    // or reset connection ended is never proven: Qt takes a reset for the
    // end of such a body. The transfers ask for the identity coding
    // (BinaryTransferManager), so that Qt decodes nothing and keeps the
    // length. A body the server encoded anyway is proven only by decoding it
    // to the end of its stream (Qt reports no error for a compressed stream
    // cut short): isWhole refuses it, for a body that is not held in memory;
    // a caller that holds the whole body decodes it (EncodedBody). An empty
    // body that its head announces is empty whatever coding it names
    // (isEmptyByItsHead). A refused request arrives whole all the same: each
    // caller judges the status itself.
    bool isWhole(qint64 receivedBytes) const;
    bool hasAllBytes(qint64 receivedBytes) const;
    bool hasProvenEnd() const;
    // A 204 or 304, or a Content-Length of 0.
    bool isEmptyByItsHead() const;
    // Whether the body is sent as it is (no Content-Encoding, or "identity").
    bool isUnencoded() const;
    // Whether the server answered with an error status (4xx or 5xx).
    bool isRefused() const;
    // A 3xx: not the answer to what was asked, but where to ask.
    bool isRedirection() const;
    // A 301, 302, 303, 307 or 308 that names its target: a GET follows it.
    bool isFollowedRedirection() const;
    // A network error that is not just the one Qt gives a refused reply for
    // its status (AuthenticationRequiredError for 401, InternalServerError
    // for 500, ...).
    bool hasTransportError() const;
};
