#pragma once
#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

// A test server that keeps the head of each request it gets (everything
// before the blank line) and leaves the answer to its subclass; the
// request's body, if any, is left unread. GUI thread.
class RequestHeadServer : public QObject {
    Q_OBJECT
public:
    bool isListening() const { return _server.isListening(); }
    QString error() const { return _server.errorString(); }
    const QList<QByteArray>& heads() const { return _heads; }
    // Waits at most timeoutMs until count heads came; whether they did.
    bool waitForHeads(int count, int timeoutMs);
    // Waits at most timeoutMs for a head that begins with start; empty when none came.
    QByteArray waitForHeadStarting(const QByteArray& start, int timeoutMs);

signals:
    void SIGNAL_requestReceived();

protected:
    RequestHeadServer(const QHostAddress& address, quint16 port);
    const QTcpServer& server() const { return _server; }
    // Answers the request whose head came last on socket.
    virtual void answer(QTcpSocket* socket) = 0;

private slots:
    void SLOT_newConnection();
    void SLOT_readyRead();

private:
    QTcpServer _server;
    QHash<QObject*, QByteArray> _received;
    QList<QByteArray> _heads;
};
