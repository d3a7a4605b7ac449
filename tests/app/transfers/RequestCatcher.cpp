/*
 * Serves fixed port 18532 on localhost; waitForRequest returns the latest head once at least one
 * arrived. Content-Length always gives the full body size, so a partial send leaves the client
 * waiting for bytes that never come.
 */
#include "RequestCatcher.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr quint16 kPort = 18532;
}

RequestCatcher::RequestCatcher(const QByteArray& body, int sentBytes)
    : RequestHeadServer(QHostAddress::LocalHost, kPort), _body(body), _sentBytes(sentBytes)
{
}

QUrl RequestCatcher::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(kPort) + path);
}

QByteArray RequestCatcher::waitForRequest(int timeoutMs)
{
    return waitForHeads(1, timeoutMs) ? heads().last() : QByteArray();
}

void RequestCatcher::answer(QTcpSocket* socket)
{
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
        // The timer's context is the socket, so the write is dropped if the socket is gone first;
        // the connection is then left open.
        QTimer::singleShot(200, socket, [socket, part] { socket->write(part); });
    }
}
