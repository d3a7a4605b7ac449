#pragma once
#include "ServiceKeyGuard.h"

class CurlTransferEngine;

// The network manager of the page bridge's binary transfers and downloads.
// Every request asks for the identity coding, so that a reply's length
// proves it whole. Only http and https addresses are fetched: the
// application's own resources (qrc:) and the user's files (file:) are not
// the page's to read, and such a request fails at once (RefusedReply).
//
// Every request goes out through CurlReply on the manager's one engine
// (CurlTransferEngine), never through Qt's HTTP channel, which serves the
// pages only: curl proves the end of a chunked body and fails one cut
// anywhere, where Qt's channel can take a cut one for whole. A request
// with a body (the binary PUT and POST) leaves in one write on a socket
// without Nagle's delay, and follows no redirection: the handlers fail an
// upload answered with one. A GET is a TransferReply, which follows
// redirections hop by hop, each hop a request of its own through this
// manager (sendRedirectionHop), so through the key guard's rules and its
// proxy choice. Both bound the body by the request's ceiling
// (BodyCeiling). GUI thread.
class BinaryTransferManager : public ServiceKeyGuard {
    Q_OBJECT
public:
    explicit BinaryTransferManager(QObject* parent = nullptr);
    ~BinaryTransferManager() override;

    // The GET of a redirection's target, judged by every rule as a request
    // of its own; its reply is not followed further by itself.
    QNetworkReply* sendRedirectionHop(const QNetworkRequest& request);

protected:
    QNetworkReply* send(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    static QNetworkRequest unencoded(const QNetworkRequest& request);
    QNetworkReply* refusedScheme(Operation operation, const QNetworkRequest& request);

    CurlTransferEngine* _engine;  // a child: goes before the replies, which outlive it harmlessly
};
