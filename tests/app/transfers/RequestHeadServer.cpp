/*
 * Records the head of each request that reaches a local listener, lets a subclass answer it, and
 * lets a test wait until enough heads, or one with a given start, have come. Bytes from each
 * socket collect in a per-socket buffer until a blank line appears. The head is then stored, the
 * buffer dropped, reading stopped, the subclass's answer called, and the received signal emitted
 * to wake the waiting spies.
 */
#include "RequestHeadServer.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpSocket>
#include <algorithm>

RequestHeadServer::RequestHeadServer(const QHostAddress& address, quint16 port)
{
    _server.setProxy(QNetworkProxy::NoProxy);  // the application proxy of an earlier case would refuse
    _server.listen(address, port);
    connect(&_server, SIGNAL(newConnection()), this, SLOT(SLOT_newConnection()));
}

bool RequestHeadServer::waitForHeads(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QSignalSpy received(this, SIGNAL(SIGNAL_requestReceived()));
    while (_heads.size() < count) {
        // Remaining time is floored at 1 ms so the wait is never given zero or a negative time.
        if (deadline.hasExpired() || !received.wait(int(std::max<qint64>(1, deadline.remainingTime()))))
            return _heads.size() >= count;
    }
    return true;
}

QByteArray RequestHeadServer::waitForHeadStarting(const QByteArray& start, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QSignalSpy received(this, SIGNAL(SIGNAL_requestReceived()));
    for (;;) {
        for (const QByteArray& head : _heads)
            if (head.startsWith(start))
                return head;
        // Heads stored before this call are found on the first pass, before any wait.
        if (deadline.hasExpired() || !received.wait(int(std::max<qint64>(1, deadline.remainingTime()))))
            return QByteArray();
    }
}

void RequestHeadServer::SLOT_newConnection()
{
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        connect(socket, SIGNAL(readyRead()), this, SLOT(SLOT_readyRead()));
        connect(socket, SIGNAL(disconnected()), socket, SLOT(deleteLater()));
    }
}

void RequestHeadServer::SLOT_readyRead()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    QByteArray& received = _received[socket];
    received += socket->readAll();
    const int end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    // With "GET / HTTP/1.1\r\nHost: x\r\n\r\nbody", end points at the blank line, so the head
    // keeps both header lines without the terminator and the body stays unread.
    _heads.append(received.left(end));
    _received.remove(socket);
    // Later bytes on this socket are never read or taken as a second head.
    disconnect(socket, SIGNAL(readyRead()), this, SLOT(SLOT_readyRead()));
    answer(socket);
    emit SIGNAL_requestReceived();
}
