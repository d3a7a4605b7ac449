#include "ProxyChoice.h"

#include <QHostAddress>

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
    return QNetworkProxyFactory::proxyForQuery(query).value(0, QNetworkProxy(QNetworkProxy::NoProxy));
}

bool ProxyChoice::isThisComputer(const QString& host)
{
    const QString name = host.toLower();
    if (name == QLatin1String("localhost") || name == QLatin1String("localhost."))
        return true;
    return QHostAddress(host).isLoopback();
}
