#include "ServiceKeyGuard.h"

#include "Common.h"
#include "Logger.h"
#include "RefusedReply.h"
#include "RequestRefusal.h"
#include "ServiceKeyScope.h"
#include "SettingsCache.h"

using VantorLib::Common;
using VantorLib::Logger;

ServiceKeyGuard::ServiceKeyGuard(QObject* parent) : QNetworkAccessManager(parent) {}

QNetworkReply* ServiceKeyGuard::createRequest(Operation operation, const QNetworkRequest& request,
                                              QIODevice* outgoingData)
{
    if (QNetworkReply* refused = refusedReply(operation, request))
        return refused;
    return send(operation, guarded(request), outgoingData);
}

QNetworkReply* ServiceKeyGuard::send(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData)
{
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}

QNetworkReply* ServiceKeyGuard::refusedReply(Operation operation, const QNetworkRequest& request)
{
    const QString reason = RequestRefusal::reasonFor(request);
    if (reason.isEmpty())
        return nullptr;
    Logger::write(QStringLiteral("Refused a request to ") + RequestRefusal::shownAddress(request.url()) +
                  QStringLiteral(": ") + reason);
    return new RefusedReply(operation, request, this);
}

QNetworkRequest ServiceKeyGuard::guarded(const QNetworkRequest& request)
{
    QNetworkRequest sent(request);
    sent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QList<QByteArray> keyHeaders = headersWithKey(request);
    if (keyHeaders.isEmpty() || ServiceKeyScope::allows(request.url()))
        return sent;
    for (const QByteArray& name : keyHeaders)
        sent.setRawHeader(name, QByteArray());
    Logger::write(QStringLiteral("The application key was kept from a request to ") +
                  request.url().toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                         QUrl::RemoveFragment) +
                  QStringLiteral(", which is not one of the services."));
    return sent;
}

// The Authorization header, and every header that holds the key, encoded
// for Basic authorization or bare.
QList<QByteArray> ServiceKeyGuard::headersWithKey(const QNetworkRequest& request)
{
    const QList<QByteArray> names = request.rawHeaderList();
    if (names.isEmpty())
        return names;
    const QString key = SettingsCache::value(QStringLiteral("apploginapikey"));
    const QByteArray encoded = Common::createBasicAuth(SettingsCache::value(QStringLiteral("apploginname")), key);
    QList<QByteArray> found;
    for (const QByteArray& name : names) {
        const QByteArray value = request.rawHeader(name);
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0 || value.contains(encoded) ||
            (!key.isEmpty() && value.contains(key.toUtf8())))
            found.append(name);
    }
    return found;
}
