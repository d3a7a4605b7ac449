#pragma once
#include "ServiceKeyGuard.h"

class CurlUploadEngine;

// The network manager of the page bridge's binary transfers and downloads.
// Every request asks for the identity coding, so that a reply's length
// proves it whole. Only http and https addresses are fetched: the
// application's own resources (qrc:) and the user's files (file:) are not
// the page's to read, and such a request fails at once (RefusedReply).
//
// A request with a body (the binary PUT and POST) goes out through
// CurlUploadReply on the manager's one upload engine, in one write on a
// socket without Nagle's delay; Qt's HTTP channel would write the header
// and the body apart and the body would wait for the server's delayed
// acknowledgement. It follows no redirection: the handlers fail an upload
// answered with one. A GET is a TransferReply, which follows redirections
// hop by hop, each hop a request of its own through this manager
// (sendRedirectionHop), so through the key guard's rules. Both bound the
// body by the request's ceiling (BodyCeiling). GUI thread.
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

    CurlUploadEngine* _uploads;  // a child: goes before the replies, which outlive it harmlessly
};
