#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>

#include "RequestHeadServer.h"

// An HTTP proxy for tests that lets nothing through: it listens on an
// address (::1, or 10.9.9.9 once an OffLoopbackListener has placed that
// address in the test's own network namespace), keeps the first line of
// each request that reaches it ("CONNECT 10.9.9.8:443 HTTP/1.1") and
// answers 502. GUI thread.
class ProxyRecorder : public RequestHeadServer {
    Q_OBJECT
public:
    explicit ProxyRecorder(const QHostAddress& address) : RequestHeadServer(address, 0) {}
    // An http proxy at the recorder's address and port.
    QNetworkProxy proxy() const;
    QList<QByteArray> requestLines() const;

protected:
    void answer(QTcpSocket* socket) override;
};
