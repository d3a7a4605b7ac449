/*
 * Network manager that checks every request before Qt sends it: createRequest() restores the proxy
 * choice, refuses requests that RequestRefusal rejects with a logged RefusedReply, and otherwise
 * passes a guarded copy to the overridable send(). guarded() turns off Qt's own redirect following
 * and strips headers holding the application key when ServiceKeyScope does not allow the address.
 */
#include "ServiceKeyGuard.h"

#include "Common.h"
#include "LoggedAddress.h"
#include "Logger.h"
#include "ProxyChoice.h"
#include "RefusedReply.h"
#include "RequestRefusal.h"
#include "ServiceKeyScope.h"
#include "SettingsCache.h"

using VantorLib::Common;
using VantorLib::Logger;
using VantorLib::SettingsCache;

ServiceKeyGuard::ServiceKeyGuard(QObject* parent) : QNetworkAccessManager(parent)
{
    // Installs the proxy choice at once, so proxyFor() has a factory even before the first
    // request.
    keepProxyChoice();
}

QNetworkReply* ServiceKeyGuard::createRequest(Operation operation, const QNetworkRequest& request,
                                              QIODevice* outgoingData)
{
    // Runs before each request because setProxy() since the last one may have removed the factory.
    keepProxyChoice();
    if (QNetworkReply* refused = refusedReply(operation, request))
        return refused;
    return send(operation, guarded(request), outgoingData);
}

QNetworkReply* ServiceKeyGuard::send(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData)
{
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
}

QNetworkProxy ServiceKeyGuard::proxyFor(const QUrl& url)
{
    keepProxyChoice();
    // The first proxy the factory offers, or no proxy when it offers none.
    return proxyFactory()->queryProxy(QNetworkProxyQuery(url)).value(0, QNetworkProxy(QNetworkProxy::NoProxy));
}

// setProxy drops the manager's factory and keeps the proxy, which Qt would
// then give every request, loopback included.
void ServiceKeyGuard::keepProxyChoice()
{
    // Only a missing factory is replaced; the new one wraps whatever proxy() currently holds, so a
    // proxy set by setProxy() becomes the choice for other hosts.
    if (!proxyFactory())
        setProxyFactory(new ProxyChoice(proxy()));
}

QNetworkReply* ServiceKeyGuard::refusedReply(Operation operation, const QNetworkRequest& request)
{
    const QString reason = RequestRefusal::reasonFor(request);
    if (reason.isEmpty())
        return nullptr;
    Logger::write(QStringLiteral("Refused a request to ") + LoggedAddress::of(request.url()) +
                  QStringLiteral(": ") + reason);
    return new RefusedReply(operation, request, this);
}

QNetworkRequest ServiceKeyGuard::guarded(const QNetworkRequest& request)
{
    QNetworkRequest sent(request);
    // Set on every request, before the scope check, so that a request that keeps its key is not
    // followed by Qt either.
    sent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A request without key headers, or to an allowed service, leaves with only the redirect
    // policy changed.
    if (!holdsKey(request) || ServiceKeyScope::allows(request.url()))
        return sent;
    Logger::write(QStringLiteral("The application key was kept from a request to ") +
                  ServiceKeyScope::originOf(request.url()) + QStringLiteral(", which is not one of the services."));
    return withoutKey(sent);
}

bool ServiceKeyGuard::holdsKey(const QNetworkRequest& request)
{
    return !headersWithKey(request).isEmpty();
}

QNetworkRequest ServiceKeyGuard::withoutKey(const QNetworkRequest& request)
{
    QNetworkRequest kept(request);
    // Each header found holding the key is set to an empty value in the copy.
    for (const QByteArray& name : headersWithKey(request))
        kept.setRawHeader(name, QByteArray());
    return kept;
}

// The Authorization header, and every header that holds the key, encoded
// for Basic authorization or bare.
QList<QByteArray> ServiceKeyGuard::headersWithKey(const QNetworkRequest& request)
{
    const QList<QByteArray> names = request.rawHeaderList();
    // Returns early, without reading the settings, when there are no headers.
    if (names.isEmpty())
        return names;
    const QString key = SettingsCache::value(QStringLiteral("apploginapikey"));
    const QByteArray encoded = Common::createBasicAuth(SettingsCache::value(QStringLiteral("apploginname")), key);
    QList<QByteArray> found;
    for (const QByteArray& name : names) {
        const QByteArray value = request.rawHeader(name);
        // Authorization matches by name whatever it holds; the bare key only counts when set,
        // since an empty key is contained in every value.
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0 || value.contains(encoded) ||
            (!key.isEmpty() && value.contains(key.toUtf8())))
            found.append(name);
    }
    return found;
}
