#pragma once
#include <QFutureWatcher>
#include <QNetworkReply>
#include <QSharedPointer>
#include <QPointer>
#include <QSslError>

class BinaryTransferManager;
class EncodedBody;

// The reply to a GET of the page bridge (a binary read or a download): the
// answer to what was asked, not to a hop on the way. A redirection (301,
// 302, 303, 307, 308 with a target) is followed by a new request through
// the manager, so that each hop passes the network layer's rules (https or
// this computer, the key only for the services), at most
// kMaxRedirections times; past that the reply fails with
// TooManyRedirectsError and keeps the last hop's status. Each hop repeats
// the first request's headers, but once a hop went to an address outside
// the services (ServiceKeyScope), no later hop of the chain carries the key
// (ServiceKeyGuard::withoutKey), back on the services included: the
// address outside chose where the chain goes next, path and query with it.
// A chain that comes back to the services so is logged once. A hop's body is
// dropped, never handed on. The reply keeps the address it was asked for,
// which the page compares with its request; status, headers, body and
// progress are the final hop's, and so is the proof that a chunked body
// came to its last chunk (ReplyFacts::kLastChunkAttribute).
//
// A request with a ceiling (BodyCeiling) is a body held in memory: the
// reply takes it from the hop as it comes, the hop reading ahead no more
// than kHopBufferBytes, and fails with UnknownContentError as soon as a hop
// announces or brings more than the ceiling, logged once, keeping nothing.
// Without a ceiling (a download streamed to a file) the body is read from
// the hop as the caller reads, within the caller's read buffer size.
//
// A held body that came whole under a content coding is decoded off the
// GUI thread (EncodedBody, up to BodyCeiling::decodedCeiling()) before the
// reply finishes: decoded, it is the reply's body, announced unencoded with
// its length; not, the coded body stays as it came and the reply carries
// why (kDecodingFailureAttribute, and kDecodingRefusedAttribute when it is
// not taken rather than not whole), for the handlers to judge and log.
//
// abort() ends it at once with OperationCanceledError, as Qt's replies do.
// GUI thread. The hops (CurlReply) are the manager's children, as Qt's
// replies are (its destructor deletes them all); the reply releases its
// own.
class TransferReply : public QNetworkReply {
    Q_OBJECT
public:
    static const int kMaxRedirections;
    static const QNetworkRequest::Attribute kDecodingFailureAttribute;
    static const QNetworkRequest::Attribute kDecodingRefusedAttribute;

    TransferReply(QNetworkReply* firstHop, const QNetworkRequest& request, BinaryTransferManager* manager);
    ~TransferReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private slots:
    void SLOT_hopMetaDataChanged();
    void SLOT_hopReadyRead();
    void SLOT_hopDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void SLOT_hopFinished();
    void SLOT_hopSslErrors(QList<QSslError> errors);
    void SLOT_decoded();

private:
    void take(QNetworkReply* hop);
    void drop();
    bool takeBody();
    bool isFollowed(const QNetworkReply& hop) const;
    void follow();
    QNetworkRequest nextHop(const QUrl& target);
    void copyMetaData(const QNetworkReply& hop);
    void startDecoding(const QByteArray& coding);
    void failPastCeiling();
    void finish(NetworkError error, const QString& text);

    QPointer<BinaryTransferManager> _manager;
    QPointer<QNetworkReply> _hop;
    int _redirections = 0;
    QNetworkRequest _chainRequest;  // what the next hop repeats: the first request, or it without the key
    bool _keylessReturnLogged = false;
    qint64 _ceiling;
    bool _holding;
    QByteArray _body;  // what a reply that holds its body took from the final hop
    qint64 _readOffset = 0;
    QFutureWatcher<QSharedPointer<EncodedBody>>* _decoding = nullptr;
    bool _metaDataTaken = false;
};
