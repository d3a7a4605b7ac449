#include "BinaryTransferManager.h"

#include "CurlUploadEngine.h"
#include "CurlUploadReply.h"

BinaryTransferManager::BinaryTransferManager(QObject* parent)
    : ServiceKeyGuard(parent), _uploads(new CurlUploadEngine(this))
{
}

BinaryTransferManager::~BinaryTransferManager() = default;

QNetworkReply* BinaryTransferManager::send(Operation operation, const QNetworkRequest& request,
                                           QIODevice* outgoingData)
{
    const QNetworkRequest sent = unencoded(request);
    const bool upload = operation == PutOperation || operation == PostOperation;
    if (!upload || !outgoingData)
        return ServiceKeyGuard::send(operation, sent, outgoingData);
    return new CurlUploadReply(operation, sent, outgoingData->readAll(), proxyFor(sent.url()), cookieJar(), _uploads,
                               this);
}

// Asked for the identity coding, a reply's length proves it whole: Qt then
// decodes nothing and keeps the Content-Length (ReplyFacts::isWhole).
QNetworkRequest BinaryTransferManager::unencoded(const QNetworkRequest& request)
{
    QNetworkRequest sent(request);
    sent.setRawHeader("Accept-Encoding", "identity");
    return sent;
}
