#include "ProxyRecorder.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <algorithm>

ProxyRecorder::ProxyRecorder(const QHostAddress& address)
{
    _server.setProxy(QNetworkProxy::NoProxy);  // the application proxy of an earlier case would refuse
    _server.listen(address);
    connect(&_server, SIGNAL(newConnection()), this, SLOT(SLOT_newConnection()));
}

QNetworkProxy ProxyRecorder::proxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, _server.serverAddress().toString(), _server.serverPort());
}

bool ProxyRecorder::waitForRequests(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QSignalSpy received(this, SIGNAL(SIGNAL_requestReceived()));
    while (_requestLines.size() < count) {
        if (deadline.hasExpired() || !received.wait(int(std::max<qint64>(1, deadline.remainingTime()))))
            return _requestLines.size() >= count;
    }
    return true;
}

void ProxyRecorder::SLOT_newConnection()
{
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        connect(socket, SIGNAL(readyRead()), this, SLOT(SLOT_readyRead()));
        connect(socket, SIGNAL(disconnected()), socket, SLOT(deleteLater()));
    }
}

void ProxyRecorder::SLOT_readyRead()
{
    auto* socket = qobject_cast<QTcpSocket*>(sender());
    QByteArray& received = _received[socket];
    received += socket->readAll();
    if (!received.contains("\r\n\r\n"))
        return;
    _requestLines.append(received.left(received.indexOf("\r\n")));
    _received.remove(socket);
    disconnect(socket, SIGNAL(readyRead()), this, SLOT(SLOT_readyRead()));
    socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    emit SIGNAL_requestReceived();
}
