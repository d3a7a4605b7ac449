#include "ServiceKeyGuard.h"

#include "Common.h"
#include "Logger.h"
#include "ServiceKeyScope.h"

using VantorLib::Common;
using VantorLib::Logger;

ServiceKeyGuard::ServiceKeyGuard(QObject* parent) : QNetworkAccessManager(parent) {}

QNetworkReply* ServiceKeyGuard::createRequest(Operation operation, const QNetworkRequest& request,
                                              QIODevice* outgoingData)
{
    return QNetworkAccessManager::createRequest(operation, guarded(request), outgoingData);
}

QNetworkRequest ServiceKeyGuard::guarded(const QNetworkRequest& request)
{
    QNetworkRequest sent(request);
    sent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QList<QByteArray> keyHeaders;
    for (const QByteArray& name : request.rawHeaderList())
        if (carriesKey(name, request.rawHeader(name)))
            keyHeaders.append(name);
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

bool ServiceKeyGuard::carriesKey(const QByteArray& name, const QByteArray& value)
{
    if (name.compare("Authorization", Qt::CaseInsensitive) == 0)
        return true;
    const QString key = Common::getSettingsValue(QStringLiteral("apploginapikey"));
    const QByteArray encoded =
        Common::createBasicAuth(Common::getSettingsValue(QStringLiteral("apploginname")), key);
    return (!key.isEmpty() && value.contains(key.toUtf8())) || value.contains(encoded);
}
