#pragma once
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <curl/curl.h>
#include <memory>

class QNetworkCookieJar;
class CurlTransferEngine;
class CurlTransfer;

// A request of the page bridge's network manager sent through libcurl
// instead of Qt's HTTP channel, which finishes a chunked body cut by a
// close or a reset as done: curl proves a body's end (the length met, or
// the last chunk of a chunked body) and fails one cut anywhere before it.
// A request with a body (PUT or POST) leaves with its head in one write on
// a socket with TCP_NODELAY, so the body is not held back until the server
// acknowledges the head.
//
// It behaves as a reply of Qt's manager would: metaDataChanged() once the
// answer's head came, then readyRead() as its body comes, within the read
// buffer size (curl waits while that much is unread), with
// downloadProgress() (received, the announced length or -1) at most every
// kProgressIntervalMs, and finished() exactly once, after a last
// downloadProgress() (received, the announced length or, when none, what
// came). Status, reason, headers, redirection
// target, and the network error Qt gives for the same outcome
// (RemoteHostClosedError for a connection closed inside the reply's head).
// A chunked body's Content-Length, if the server sent one too, is not
// taken: the chunks frame the body, as HTTP/1.1 says. A chunked body that
// came to its last chunk carries ReplyFacts::kLastChunkAttribute. abort()
// ends it at once with OperationCanceledError, and whatever the transfer
// still brings is dropped.
//
// TLS: curl's certificate verification, never switched off. The proxy is
// the one the manager chose for the address (NoProxy: direct), the cookies
// are the manager's. A request with a ceiling (BodyCeiling) fails with
// UnknownContentError as soon as its body passes it.
//
// Threads: GUI thread only; the transfer runs on the manager's engine
// (CurlTransferEngine). Deleting the reply takes its transfer out of the
// engine; when the engine goes first (its manager is being deleted, with
// the replies right after), it takes out what still runs itself.
class CurlReply : public QNetworkReply {
    Q_OBJECT
public:
    CurlReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QByteArray body,
              const QNetworkProxy& proxy, QNetworkCookieJar* jar, CurlTransferEngine* engine,
              QObject* parent = nullptr);
    ~CurlReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    static const qint64 kProgressIntervalMs;

    void takeNews();
    void finishTransfer(CURLcode result);
    void applyResponse();
    void stopTransfer();
    qint64 announcedLength() const;
    // Whether the head applied frames the body in chunks.
    bool isChunked() const;

    QPointer<CurlTransferEngine> _engine;
    std::unique_ptr<CurlTransfer> _transfer;
    QNetworkCookieJar* _jar;
    bool _responseApplied = false;
    qint64 _reportedBytes = 0;
    QElapsedTimer _progressChoke;
};
