#include "BinaryTransferManager.h"

#include "CurlUploadEngine.h"
#include "CurlUploadReply.h"

BinaryTransferManager::BinaryTransferManager(QObject* parent)
    : ServiceKeyGuard(parent), _uploads(new CurlUploadEngine(this))
{
}

BinaryTransferManager::~BinaryTransferManager() = default;

QNetworkReply* BinaryTransferManager::createRequest(Operation operation, const QNetworkRequest& request,
                                                    QIODevice* outgoingData)
{
    if (QNetworkReply* refused = refusedReply(operation, request))
        return refused;
    const QNetworkRequest sent = unencoded(request);
    const bool upload = operation == PutOperation || operation == PostOperation;
    if (!upload || !outgoingData)
        return ServiceKeyGuard::createRequest(operation, sent, outgoingData);
    return new CurlUploadReply(operation, guarded(sent), outgoingData->readAll(), proxy(), cookieJar(), _uploads,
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
