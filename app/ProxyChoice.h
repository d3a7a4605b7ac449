#pragma once
#include <QNetworkProxy>
#include <QNetworkProxyFactory>

// The proxy a request of the application takes, on every transfer path
// (ServiceKeyGuard's managers, Qt's and curl's): a request to this
// computer (a loopback address or "localhost") goes direct, whatever the
// proxy settings, so that nothing meant for this computer, the key
// included, reaches a proxy elsewhere; every other request takes the
// configured proxy. The configured proxy is one the manager was given, or,
// when none was given (DefaultProxy), the application proxy. Neither path
// reads NO_PROXY on its own: the application proxy is one proxy for all
// other hosts. Any thread.
class ProxyChoice : public QNetworkProxyFactory {
public:
    explicit ProxyChoice(const QNetworkProxy& configured);

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

    static QNetworkProxy forQuery(const QNetworkProxyQuery& query, const QNetworkProxy& configured);

private:
    QNetworkProxy _configured;
};
