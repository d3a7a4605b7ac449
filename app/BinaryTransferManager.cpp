#include "BinaryTransferManager.h"

#include "BodyCeiling.h"
#include "CurlTransferEngine.h"
#include "CurlReply.h"
#include "LoggedAddress.h"
#include "Logger.h"
#include "RefusedReply.h"
#include "TransferReply.h"

namespace {

// Marks the request of a redirection's hop: TransferReply follows it.
const QNetworkRequest::Attribute kHopAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 2);

bool isWebAddress(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

}  // namespace

BinaryTransferManager::BinaryTransferManager(QObject* parent)
    : ServiceKeyGuard(parent), _engine(new CurlTransferEngine(this))
{
}

BinaryTransferManager::~BinaryTransferManager() = default;

QNetworkReply* BinaryTransferManager::sendRedirectionHop(const QNetworkRequest& request)
{
    QNetworkRequest hop(request);
    hop.setAttribute(kHopAttribute, true);
    return createRequest(GetOperation, hop, nullptr);
}

QNetworkReply* BinaryTransferManager::send(Operation operation, const QNetworkRequest& request,
                                           QIODevice* outgoingData)
{
    if (!isWebAddress(request.url()))
        return refusedScheme(operation, request);
    const QNetworkRequest sent = unencoded(request);
    if (operation != GetOperation) {
        const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
        return new CurlReply(operation, sent, body, proxyFor(sent.url()), cookieJar(), _engine, this);
    }
    // The hop of a GET hands its body over as it comes: the TransferReply
    // holds it, and judges it against the ceiling, so that a body past it
    // is dropped whole and at once.
    QNetworkRequest hop(sent);
    BodyCeiling::set(hop, -1);
    QNetworkReply* reply = new CurlReply(operation, hop, QByteArray(), proxyFor(hop.url()), cookieJar(), _engine, this);
    if (request.attribute(kHopAttribute).toBool())
        return reply;
    return new TransferReply(reply, sent, this);
}

QNetworkReply* BinaryTransferManager::refusedScheme(Operation operation, const QNetworkRequest& request)
{
    VantorLib::Logger::write(QStringLiteral("Refused a transfer from ") + LoggedAddress::of(request.url()) +
                             QStringLiteral(": not a web address"));
    return new RefusedReply(operation, request, this);
}

// Asked for the identity coding, a reply's length proves it whole: nothing
// is decoded on the way and the Content-Length stays (ReplyFacts::isWhole).
QNetworkRequest BinaryTransferManager::unencoded(const QNetworkRequest& request)
{
    QNetworkRequest sent(request);
    sent.setRawHeader("Accept-Encoding", "identity");
    return sent;
}
