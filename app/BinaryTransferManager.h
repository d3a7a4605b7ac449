#pragma once
#include "ServiceKeyGuard.h"

class CurlUploadEngine;

// The network manager of the page bridge's binary transfers and downloads.
// Every request asks for the identity coding, so that a reply's length
// proves it whole. A request with a body (the binary PUT and POST) goes out
// through CurlUploadReply on the manager's one upload engine, in one write
// on a socket without Nagle's delay; Qt's HTTP channel would write the
// header and the body apart and the body would wait for the server's
// delayed acknowledgement. Every other request is Qt's. Both pass the key
// guard first. GUI thread.
class BinaryTransferManager : public ServiceKeyGuard {
    Q_OBJECT
public:
    explicit BinaryTransferManager(QObject* parent = nullptr);
    ~BinaryTransferManager() override;

protected:
    QNetworkReply* send(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    static QNetworkRequest unencoded(const QNetworkRequest& request);

    CurlUploadEngine* _uploads;  // a child: goes before the replies, which outlive it harmlessly
};
