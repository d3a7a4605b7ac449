#include "RequestCatcher.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <algorithm>
#include <QTcpSocket>
#include <QTimer>

RequestCatcher::RequestCatcher(const QByteArray& body, int sentBytes) : _body(body), _sentBytes(sentBytes)
{
    _server.listen(QHostAddress::LocalHost, 18532);
    connect(&_server, SIGNAL(newConnection()), this, SLOT(SLOT_newConnection()));
}

QUrl RequestCatcher::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:18532") + path);
}

QByteArray RequestCatcher::waitForRequest(int timeoutMs)
{
    if (_head.isEmpty()) {
        QSignalSpy received(this, SIGNAL(SIGNAL_requestReceived()));
        received.wait(timeoutMs);
    }
    return _head;
}

QByteArray RequestCatcher::waitForRequestStarting(const QByteArray& start, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QSignalSpy received(this, SIGNAL(SIGNAL_requestReceived()));
    for (;;) {
        for (const QByteArray& head : _heads)
            if (head.startsWith(start))
                return head;
        if (deadline.hasExpired() || !received.wait(int(std::max<qint64>(1, deadline.remainingTime()))))
            return QByteArray();
    }
}

void RequestCatcher::SLOT_newConnection()
{
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        connect(socket, SIGNAL(readyRead()), this, SLOT(SLOT_readyRead()));
        connect(socket, SIGNAL(disconnected()), socket, SLOT(deleteLater()));
    }
}

// Answers once the head is in; the request body, if any, is left unread.
void RequestCatcher::SLOT_readyRead()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    _received += socket->readAll();
    const int end = _received.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n"
                  "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: authorization, x-copy\r\n"
                  "Content-Length: " + QByteArray::number(_body.size()) + "\r\n\r\n");
    if (_sentBytes < 0) {
        socket->write(_body);
        socket->disconnectFromHost();
    } else {
        // A slow server: the client reports progress only for data that
        // comes some time after the request (it chokes its reports).
        const QByteArray part = _body.left(_sentBytes);
        QTimer::singleShot(200, socket, [socket, part] { socket->write(part); });
    }
    _head = _received.left(end);
    _heads.append(_head);
    _received.clear();
    emit SIGNAL_requestReceived();
}
