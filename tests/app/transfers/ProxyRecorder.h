#pragma once
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QTcpServer>

// An HTTP proxy for tests that lets nothing through: it listens on an
// address (::1, or 10.9.9.9 once an OffLoopbackListener has placed that
// address in the test's own network namespace), keeps the first line of
// each request that reaches it ("CONNECT 10.9.9.8:443 HTTP/1.1") and
// answers 502. GUI thread.
class ProxyRecorder : public QObject {
    Q_OBJECT
public:
    explicit ProxyRecorder(const QHostAddress& address);
    bool isListening() const { return _server.isListening(); }
    QString error() const { return _server.errorString(); }
    // An http proxy at the recorder's address and port.
    QNetworkProxy proxy() const;
    const QList<QByteArray>& requestLines() const { return _requestLines; }
    // Waits at most timeoutMs until count request lines came; whether they did.
    bool waitForRequests(int count, int timeoutMs);

signals:
    void SIGNAL_requestReceived();

private slots:
    void SLOT_newConnection();
    void SLOT_readyRead();

private:
    QTcpServer _server;
    QHash<QObject*, QByteArray> _received;
    QList<QByteArray> _requestLines;
};
