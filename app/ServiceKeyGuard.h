#pragma once
#include <QNetworkAccessManager>
#include <QNetworkRequest>

// The network manager of every page (WebPage) and of the page bridge's own
// transfers: the one place where the application's key leaves the process.
// A request whose address ServiceKeyScope does not allow leaves without its
// Authorization header and without any header that holds the key (the
// encoded login or the bare key), with a log line naming the origin.
//
// Redirections: Qt is told to follow none itself, so every hop is a request
// of its own through here. The web engine follows a page's redirection by a
// new request that repeats the page's headers, Authorization included; the
// hop to another origin is judged like any other request and loses the key.
//
// GUI thread (the thread of the pages that use it).
class ServiceKeyGuard : public QNetworkAccessManager {
    Q_OBJECT
public:
    explicit ServiceKeyGuard(QObject* parent = nullptr);

    // The request as it may leave: unchanged for an address of the
    // services, else without the key; never followed by Qt.
    static QNetworkRequest guarded(const QNetworkRequest& request);

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    static QList<QByteArray> headersWithKey(const QNetworkRequest& request);
};
