#pragma once
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <curl/curl.h>
#include <memory>

class QNetworkCookieJar;
class CurlUploadEngine;
class CurlUploadTransfer;

// A request with a body (PUT or POST) sent through libcurl instead of Qt's
// HTTP channel: the header and the body leave in one write on a socket with
// TCP_NODELAY, so the body is not held back until the server acknowledges the
// header. It behaves as a reply of Qt's manager would: status, reason,
// headers, Content-Length, redirection target, the network error Qt gives for
// the same outcome (RemoteHostClosedError for a connection closed inside the
// reply's header), finished() exactly once; abort() ends it at once with
// OperationCanceledError, and whatever the transfer still brings is dropped.
//
// TLS: curl's certificate verification, never switched off. The proxy is
// the one the manager chose for the address (NoProxy: direct), the cookies
// are the manager's.
//
// Threads: GUI thread only; the transfer runs on the manager's engine
// (CurlUploadEngine). Deleting the reply takes its transfer out of the
// engine; when the engine goes first (its manager is being deleted, with
// the replies right after), it takes out what still runs itself.
class CurlUploadReply : public QNetworkReply {
    Q_OBJECT
public:
    CurlUploadReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QByteArray body,
                    const QNetworkProxy& proxy, QNetworkCookieJar* jar, CurlUploadEngine* engine,
                    QObject* parent = nullptr);
    ~CurlUploadReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void finishTransfer(CURLcode result);
    void applyResponse();
    void stopTransfer();

    QPointer<CurlUploadEngine> _engine;
    std::unique_ptr<CurlUploadTransfer> _transfer;
    QNetworkCookieJar* _jar;
    QByteArray _body;
    qint64 _readOffset = 0;
};
