/*
 * Answers each connection from a table of full HTTP responses built by addPage() and
 * addRedirect(), keyed by request path. A held path is counted and left unanswered instead.
 * waitForHeldRequest() runs a local event loop that answer() quits when such a request comes.
 */
#include "PageServer.h"

#include <QTcpSocket>
#include <QTimer>

PageServer::PageServer()
{
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { answer(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // Port 0 lets the system choose a free port, which url() reads back from the server.
    _server.listen(QHostAddress::LocalHost, 0);
}

QUrl PageServer::url(const QString& path) const
{
    return QUrl(QString("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
}

void PageServer::addPage(const QString& path, const QByteArray& html)
{
    _responses.insert(path, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                QByteArray::number(html.size()) + "\r\nConnection: close\r\n\r\n" + html);
}

void PageServer::addRedirect(const QString& path, const QString& location, int status, const QByteArray& body)
{
    _responses.insert(path, "HTTP/1.1 " + QByteArray::number(status) + " Redirect\r\nLocation: " + location.toUtf8() +
                                "\r\nContent-Length: " + QByteArray::number(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body);
}

void PageServer::holdPath(const QString& path)
{
    _held.insert(path);
}

void PageServer::answer(QTcpSocket* socket)
{
    // The whole request line is needed; until it has arrived, the next readyRead calls again.
    if (!socket->canReadLine())
        return;
    // The path is the second field of the request line, e.g. "GET /a.html HTTP/1.1" gives
    // "/a.html". value(1) gives an empty array when that field is missing. The rest of the request
    // is read and dropped.
    const QList<QByteArray> requestLine = socket->readLine().split(' ');
    const QString path = QString::fromUtf8(requestLine.value(1));
    socket->readAll();
    if (_held.contains(path)) {
        ++_heldRequests;
        if (_waitingForHeld)
            _waitingForHeld->quit();
        return;
    }
    socket->write(_responses.value(
        path, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
    socket->disconnectFromHost();
}

bool PageServer::waitForHeldRequest(int timeoutMs)
{
    if (_heldRequests > 0)
        return true;
    QEventLoop loop;
    _waitingForHeld = &loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    _waitingForHeld = nullptr;
    return _heldRequests > 0;
}
