#pragma once
#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

// A loopback server of no configured service (port 18532): it keeps the
// head of each request it gets and answers 200 with body, letting pages of
// any origin call it with any header (as a hostile server would). With sentBytes
// at or above 0 it sends only that much of the body, 200 ms after the head,
// and then holds the connection open, as a download that stalls midway. GUI thread.
class RequestCatcher : public QObject {
    Q_OBJECT
public:
    explicit RequestCatcher(const QByteArray& body = QByteArray(), int sentBytes = -1);
    bool isListening() const { return _server.isListening(); }
    QUrl url(const QString& path) const;
    // Waits at most timeoutMs for a request head; empty when none came.
    QByteArray waitForRequest(int timeoutMs = 5000);
    // Waits at most timeoutMs for a request whose head begins with start.
    QByteArray waitForRequestStarting(const QByteArray& start, int timeoutMs = 5000);

signals:
    void SIGNAL_requestReceived();

private slots:
    void SLOT_newConnection();
    void SLOT_readyRead();

private:
    QTcpServer _server;
    QByteArray _body;
    int _sentBytes;
    QByteArray _head;
    QList<QByteArray> _heads;
    QByteArray _received;
};
