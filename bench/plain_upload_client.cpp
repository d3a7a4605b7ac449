/*
 * Sends HTTP PUT requests over one blocking IPv4 loopback socket and reads each reply whole before
 * returning. The constructor accepts only http on a loopback IPv4 address, connects and turns off
 * Nagle's delay. put builds headers and body into one buffer, sendAll pushes all of it, and
 * replyStatus parses the status and Content-Length from bytes that fill gathers into _held. Bytes
 * past one reply stay in _held for the next, so replies are consumed in request order.
 */
#include "plain_upload_client.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

namespace {

// Bounds each single wait for readable data; a reply arriving in many chunks restarts the wait per
// chunk.
constexpr int kReplyWaitMs = 10000;

// Returns rather than throws, so callers write `throw failure(...)`.
std::runtime_error failure(const QString& what)
{
    return std::runtime_error(what.toStdString());
}

}  // namespace

PlainUploadClient::PlainUploadClient(const QUrl& base, const QByteArray& authorization)
    : _base(base), _authorization(authorization)
{
    QHostAddress host(base.host());
    // The socket below is AF_INET and unencrypted, so anything but http on an IPv4 loopback
    // address is refused.
    if (base.scheme() != QLatin1String("http") || !host.isLoopback() || host.protocol() != QAbstractSocket::IPv4Protocol)
        throw failure(QStringLiteral("a plain upload client takes http on 127.0.0.1 only: ") + base.toString());
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(base.port()));
    address.sin_addr.s_addr = htonl(host.toIPv4Address());
    // Both a failed socket() and a failed connect() land here, reporting errno from whichever call
    // failed.
    if (_socket < 0 || ::connect(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw failure(QStringLiteral("could not connect to %1: %2").arg(base.toString(), QString::fromLocal8Bit(std::strerror(errno))));
    const int on = 1;
    ::setsockopt(_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

PlainUploadClient::~PlainUploadClient()
{
    if (_socket >= 0)
        ::close(_socket);
}

void PlainUploadClient::put(const QString& path, const QByteArray& bytes)
{
    // toEncoded percent-encodes the path, so "/v2/users/a b" is sent as "/v2/users/a%20b".
    const QByteArray target = QUrl(path).toEncoded();
    QByteArray request = "PUT " + target + " HTTP/1.1\r\nHost: " + _base.authority().toUtf8() +
                         "\r\nAuthorization: " + _authorization +
                         "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                         QByteArray::number(bytes.size()) + "\r\n\r\n";
    // Headers and body share one buffer, so sendAll writes them together.
    request += bytes;
    sendAll(request);
    // replyStatus consumes the body too, so the next put starts at its own reply.
    const int status = replyStatus();
    if (status < 200 || status > 299)
        throw failure(QStringLiteral("the service answered %1 to PUT %2").arg(status).arg(QString::fromUtf8(target)));
}

void PlainUploadClient::sendAll(const QByteArray& bytes)
{
    qint64 sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a partial send
        // continues from `sent`.
        const ssize_t now = ::send(_socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (now <= 0)
            throw failure(QStringLiteral("sending to the service failed: ") + QString::fromLocal8Bit(std::strerror(errno)));
        sent += now;
    }
}

// The status of the next reply, once all of it (headers and a body of
// its Content-Length) has been read.
int PlainUploadClient::replyStatus()
{
    int headerEnd;
    // Asking for one byte more than held forces at least one recv before searching again.
    while ((headerEnd = _held.indexOf("\r\n\r\n")) < 0)
        fill(_held.size() + 1);
    const QString head = QString::fromLatin1(_held.left(headerEnd));
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.1 (\\d{3})"));
    // The leading CRLF anchors the match to the start of a header line; a reply without
    // Content-Length throws.
    static const QRegularExpression lengthLine(QStringLiteral("\\r\\ncontent-length:\\s*(\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const auto status = statusLine.match(head);
    const auto length = lengthLine.match(head);
    if (!status.hasMatch() || !length.hasMatch())
        throw failure(QStringLiteral("a reply without a status or Content-Length: ") + head.left(200));
    // Headers ending at offset 120 with Content-Length 5 give 120 + 4 + 5 = 129 bytes.
    const int whole = headerEnd + 4 + length.captured(1).toInt();
    fill(whole);
    // Only this reply is dropped; later bytes stay held.
    _held.remove(0, whole);
    return status.captured(1).toInt();
}

void PlainUploadClient::fill(int wanted)
{
    char chunk[65536];
    while (_held.size() < wanted) {
        pollfd readable{_socket, POLLIN, 0};
        // A time-out (0) and a poll error (-1) both throw.
        if (::poll(&readable, 1, kReplyWaitMs) != 1)
            throw failure(QStringLiteral("the service did not answer within %1 ms").arg(kReplyWaitMs));
        const ssize_t now = ::recv(_socket, chunk, sizeof chunk, 0);
        if (now <= 0)
            throw failure(QStringLiteral("the service closed the connection"));
        _held.append(chunk, int(now));
    }
}
