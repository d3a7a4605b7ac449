#pragma once
#include <QNetworkProxy>
#include <QNetworkReply>
#include <memory>
#include <thread>

class QNetworkCookieJar;
struct CurlUploadTransfer;
class CurlShare;

// A request with a body (PUT or POST) sent through libcurl instead of Qt's
// HTTP channel: the header and the body leave in one write on a socket with
// TCP_NODELAY, so the body is not held back until the server acknowledges the
// header. It behaves as a reply of Qt's manager would: status, reason,
// headers, Content-Length, redirection target, the network error Qt gives for
// the same outcome, finished() once; abort() ends it with
// OperationCanceledError.
//
// TLS: curl's certificate verification, never switched off. The proxy and
// the cookies are the manager's (read and stored on the GUI thread).
//
// Threads: created, read and aborted on the GUI thread; the transfer runs on
// a thread of its own, which posts its outcome back. The destructor stops
// and joins that thread.
class CurlUploadReply : public QNetworkReply {
    Q_OBJECT
public:
    CurlUploadReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QByteArray body,
                    const QNetworkProxy& proxy, QNetworkCookieJar* jar, std::shared_ptr<CurlShare> share,
                    QObject* parent = nullptr);
    ~CurlUploadReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    void finishTransfer();
    void applyResponse();
    void stopThread();

    std::shared_ptr<CurlUploadTransfer> _transfer;
    QNetworkCookieJar* _jar;
    std::thread _thread;
    QByteArray _body;
    qint64 _readOffset = 0;
};
