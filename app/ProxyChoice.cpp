/*
 * Chooses one proxy per request: queryProxy passes its stored configured proxy to the static
 * forQuery, which checks the peer host first, then that proxy, then the application's factory.
 */
#include "ProxyChoice.h"

#include "SecureAddress.h"

ProxyChoice::ProxyChoice(const QNetworkProxy& configured) : _configured(configured) {}

QList<QNetworkProxy> ProxyChoice::queryProxy(const QNetworkProxyQuery& query)
{
    return {forQuery(query, _configured)};
}

QNetworkProxy ProxyChoice::forQuery(const QNetworkProxyQuery& query, const QNetworkProxy& configured)
{
    if (isThisComputer(query.peerHostName()))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    if (configured.type() != QNetworkProxy::DefaultProxy)
        return configured;
    // An empty list from the application factory gives NoProxy rather than no proxy at all.
    return QNetworkProxyFactory::proxyForQuery(query).value(0, QNetworkProxy(QNetworkProxy::NoProxy));
}
