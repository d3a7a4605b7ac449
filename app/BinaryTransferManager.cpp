#include "BinaryTransferManager.h"

#include "CurlShare.h"
#include "CurlUploadReply.h"

BinaryTransferManager::BinaryTransferManager(QObject* parent)
    : ServiceKeyGuard(parent), _share(std::make_shared<CurlShare>())
{
}

BinaryTransferManager::~BinaryTransferManager() = default;

QNetworkReply* BinaryTransferManager::createRequest(Operation operation, const QNetworkRequest& request,
                                                    QIODevice* outgoingData)
{
    if (QNetworkReply* refused = refusedReply(operation, request))
        return refused;
    const bool upload = operation == PutOperation || operation == PostOperation;
    if (!upload || !outgoingData)
        return ServiceKeyGuard::createRequest(operation, request, outgoingData);
    return new CurlUploadReply(operation, guarded(request), outgoingData->readAll(), proxy(), cookieJar(), _share,
                               this);
}
