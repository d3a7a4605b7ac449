#pragma once
#include <QNetworkAccessManager>
#include <QNetworkRequest>

// The network manager of every page (WebPage) and of the page bridge's own
// transfers: the one place where the application's key leaves the process.
// A request whose address ServiceKeyScope does not allow leaves without its
// Authorization header and without any header that holds the key (the
// encoded login or the bare key), with a log line naming the origin.
//
// Before that, every request passes RequestRefusal: an address that is not
// https (http only to this computer) or not plain, another scheme than the
// application's own pages have, or a header with a control character never
// leaves; the caller gets a RefusedReply (ConnectionRefusedError) and the
// log one line naming the address as LoggedAddress shows it.
//
// Proxies: every request takes the proxy ProxyChoice gives it, so a
// request to this computer never goes through one. A proxy set on the
// manager (setProxy, as the page bridge's SLOT_resetProxy does with the
// application proxy) is taken as the proxy of the other hosts at the next
// request; until then proxy() shows it.
//
// Redirections: Qt is told to follow none itself, so every hop is a request
// of its own through here, judged by the same rules. The web engine follows
// a page's redirection by a new request that repeats the page's headers,
// Authorization included; the hop to another origin is judged like any
// other request and loses the key. The page bridge's transfers follow
// theirs hop by hop (TransferReply), and keep the key off every hop after
// one outside the services (withoutKey).
//
// GUI thread (the thread of the pages that use it).
class ServiceKeyGuard : public QNetworkAccessManager {
    Q_OBJECT
public:
    explicit ServiceKeyGuard(QObject* parent = nullptr);

    // The request as it may leave: unchanged for an address of the
    // services, else without the key; never followed by Qt.
    static QNetworkRequest guarded(const QNetworkRequest& request);
    // Whether request holds the key in a header (the Authorization header
    // counts whatever it holds), and the request without any such header.
    static bool holdsKey(const QNetworkRequest& request);
    static QNetworkRequest withoutKey(const QNetworkRequest& request);

protected:
    // Every request: refused, or guarded and handed to send().
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) final;
    // Sends a request that passed the rules, already guarded: Qt's own
    // transfer unless a subclass sends it another way.
    virtual QNetworkReply* send(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData);
    // The proxy that a request to url takes (ProxyChoice), for a transfer
    // sent another way than Qt's.
    QNetworkProxy proxyFor(const QUrl& url);

private:
    // A finished-soon reply with the refusal when request may not leave
    // (logged), else null.
    QNetworkReply* refusedReply(Operation operation, const QNetworkRequest& request);
    // Puts the proxy choice back in place when setProxy replaced it.
    void keepProxyChoice();
    static QList<QByteArray> headersWithKey(const QNetworkRequest& request);
};
