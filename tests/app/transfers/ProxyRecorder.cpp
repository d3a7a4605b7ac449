/*
 * The recorder's proxy uses the server's real address and port; each request line is its kept head
 * up to the first CRLF, and every request gets an empty 502.
 */
#include "ProxyRecorder.h"

#include <QTcpSocket>

QNetworkProxy ProxyRecorder::proxy() const
{
    return QNetworkProxy(QNetworkProxy::HttpProxy, server().serverAddress().toString(), server().serverPort());
}

QList<QByteArray> ProxyRecorder::requestLines() const
{
    QList<QByteArray> lines;
    for (const QByteArray& head : heads())
        lines.append(head.left(head.indexOf("\r\n")));
    return lines;
}

void ProxyRecorder::answer(QTcpSocket* socket)
{
    socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}
