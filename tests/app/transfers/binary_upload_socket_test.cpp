#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "BinaryTransferManager.h"
#include "support/qt/ReplyWait.h"
#include "support/thread_count.hpp"

namespace {

// Whether the socket of this process whose local port is port has
// TCP_NODELAY; -1 when no socket of the process has that port. Client and
// server are one process here, so the uploading side's own socket is read.
int noDelayOfLocalPort(quint16 port)
{
    int found = -1;
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* entry = fds ? readdir(fds) : nullptr) {
        const int fd = atoi(entry->d_name);
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (entry->d_name[0] == '.' || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            continue;
        if (address.ss_family != AF_INET || ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port) != port)
            continue;
        int on = 0;
        socklen_t size = sizeof on;
        if (getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size) == 0)
            found = on;
    }
    if (fds)
        closedir(fds);
    return found;
}

// A loopback HTTP server that answers each whole request 201 with a
// Location and a short body, and notes, per connection, whether the
// client's socket has TCP_NODELAY.
class UploadServer : public QObject {
public:
    UploadServer()
    {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                clientNoDelay.append(noDelayOfLocalPort(socket->peerPort()));
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answerWhole(socket); });
            }
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
    }

    QList<int> clientNoDelay;
    QList<QByteArray> bodies;

private:
    void answerWhole(QTcpSocket* socket)
    {
        QByteArray& received = _pending[socket];
        received += socket->readAll();
        const int end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = received.left(end).toLower();
        const int at = head.indexOf("content-length:");
        const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toInt();
        if (received.size() < end + 4 + length)
            return;
        bodies.append(received.mid(end + 4, length));
        received.remove(0, end + 4 + length);
        socket->write("HTTP/1.1 201 Created\r\nLocation: /stored/1\r\nContent-Type: text/plain\r\n"
                      "Content-Length: 5\r\n\r\nnoted");
    }

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _pending;
};

// A loopback server that answers every request with the same bytes and
// closes the connection.
class FixedAnswerServer : public QObject {
public:
    explicit FixedAnswerServer(QByteArray answer) : _answer(std::move(answer))
    {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write(_answer);
                    socket->disconnectFromHost();
                });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(_server.serverPort())); }

private:
    QTcpServer _server;
    QByteArray _answer;
};

// A loopback HTTP proxy that wants Digest credentials: a request without
// Proxy-Authorization gets 407 with a Digest challenge, one with it 201
// (the proxy answers for the server itself). Keeps each request's head.
class DigestProxy : public QObject {
public:
    DigestProxy()
    {
        _server.listen(QHostAddress::LocalHost);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
    }
    quint16 port() const { return _server.serverPort(); }

    QList<QByteArray> heads;

private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& received = _pending[socket];
        received += socket->readAll();
        const int end = received.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = received.left(end);
        const int at = head.toLower().indexOf("content-length:");
        const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toInt();
        if (received.size() < end + 4 + length)
            return;
        received.remove(0, end + 4 + length);
        heads.append(head);
        if (head.toLower().contains("\r\nproxy-authorization:"))
            socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        else
            socket->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                          "Proxy-Authenticate: Digest realm=\"corvane\", nonce=\"5d1e7a\", qop=\"auth\"\r\n"
                          "Content-Length: 0\r\n\r\n");
    }

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _pending;
};

int openFileCount()
{
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(fds))
            count += entry->d_name[0] != '.';
        closedir(fds);
    }
    return count;
}

// How long a reply of these uploads may take.
const int kReplyLimitMs = 10000;

}  // namespace

// The bridge's binary uploads leave on sockets without Nagle's delay and
// reuse one keep-alive connection; the reply tells what Qt's would.
TEST(BinaryUploadSocketTest, uploads_use_one_connection_with_TCP_NODELAY_and_give_the_reply_as_Qt_does)
{
    UploadServer server;
    BinaryTransferManager manager;
    const QByteArray body(20000, '\x5a');
    for (int i = 0; i < 3; ++i) {
        QNetworkRequest request(server.url(QStringLiteral("/uploads/%1").arg(i)));
        request.setRawHeader("Content-Type", "application/x-protobuf");
        QNetworkReply* reply = i % 2 ? manager.post(request, body) : manager.put(request, body);
        ASSERT_TRUE(waitForFinished(*reply, kReplyLimitMs));
        EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), "Created");
        EXPECT_EQ(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), 5);
        EXPECT_EQ(reply->rawHeader("Location"), "/stored/1");
        EXPECT_EQ(reply->readAll(), "noted");
        delete reply;
    }
    EXPECT_EQ(server.bodies, QList<QByteArray>({body, body, body}));
    EXPECT_EQ(server.clientNoDelay, QList<int>({1}));
}

// Outcomes without a usable answer end the way Qt's replies end them.
TEST(BinaryUploadSocketTest, a_refused_connection_and_an_abort_end_with_Qts_errors)
{
    BinaryTransferManager manager;
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    QNetworkReply* refused =
        manager.put(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port))), "body");
    ASSERT_TRUE(waitForFinished(*refused, kReplyLimitMs));
    EXPECT_EQ(refused->error(), QNetworkReply::ConnectionRefusedError);
    delete refused;

    QTcpServer silent;  // accepts and never answers
    silent.listen(QHostAddress::LocalHost);
    QNetworkReply* hanging =
        manager.put(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(silent.serverPort()))), "b");
    int finishedCount = 0;
    QObject::connect(hanging, &QNetworkReply::finished, [&finishedCount] { ++finishedCount; });
    hanging->abort();
    EXPECT_TRUE(hanging->isFinished());
    EXPECT_EQ(hanging->error(), QNetworkReply::OperationCanceledError);
    EXPECT_FALSE(hanging->isOpen());
    QEventLoop().processEvents();
    EXPECT_EQ(finishedCount, 1);
    delete hanging;
}

// A connection closed before the reply's header ended is no answer, even
// though libcurl reports no error for it: the upload fails as Qt's reply
// fails it. A body cut short keeps its status but fails too.
TEST(BinaryUploadSocketTest, a_reply_cut_inside_its_header_or_body_fails_with_RemoteHostClosedError)
{
    const struct {
        const char* what;
        QByteArray answer;
        QNetworkReply::NetworkError error;
        int status;
    } rows[] = {
        {"header cut before its blank line", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n",
         QNetworkReply::RemoteHostClosedError, 0},
        {"status line only", "HTTP/1.1 201 Created\r\n", QNetworkReply::RemoteHostClosedError, 0},
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", QNetworkReply::RemoteHostClosedError,
         200},
        {"whole, ended by the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc", QNetworkReply::NoError,
         200},
    };
    BinaryTransferManager manager;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        FixedAnswerServer server(row.answer);
        QNetworkReply* reply = manager.put(QNetworkRequest(server.url()), "body");
        ASSERT_TRUE(waitForFinished(*reply, kReplyLimitMs));
        EXPECT_EQ(reply->error(), row.error) << reply->errorString().toStdString();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), row.status);
        delete reply;
    }
}

// Uploads one after another share one connection and one engine: a
// thousand of them leave the process with as many threads and open files
// as it had after the first few.
TEST(BinaryUploadSocketTest, a_thousand_uploads_keep_one_connection_and_flat_threads_and_files)
{
    UploadServer server;
    BinaryTransferManager manager;
    const QByteArray body(2000, '\x33');
    std::size_t threads = 0;
    int files = 0;
    for (int i = 0; i < 1000; ++i) {
        QNetworkReply* reply = manager.put(QNetworkRequest(server.url(QStringLiteral("/u/%1").arg(i))), body);
        ASSERT_TRUE(waitForFinished(*reply, kReplyLimitMs));
        ASSERT_EQ(reply->error(), QNetworkReply::NoError) << i;
        delete reply;
        if (i == 9) {
            threads = thread_count();
            files = openFileCount();
        }
    }
    EXPECT_LE(thread_count(), threads);
    EXPECT_LE(openFileCount(), files);
    EXPECT_EQ(server.bodies.size(), 1000);
    EXPECT_EQ(server.clientNoDelay.size(), 1);
}

// The proxy's credentials go only in answer to its challenge, in the scheme
// it names: never Basic unasked (that would give the password away on every
// upload). The upload names a host off this computer (a request to this
// computer never goes through a proxy): the proxy is asked for the tunnel
// twice and grants none.
TEST(BinaryUploadSocketTest, proxy_credentials_answer_the_proxys_digest_challenge_and_never_go_as_Basic)
{
    DigestProxy proxy;
    BinaryTransferManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port(), "proxyuser", "S3cretPr0xy"));
    QNetworkReply* reply = manager.put(QNetworkRequest(QUrl("https://10.9.9.8/v2/upload")), "body");
    ASSERT_TRUE(waitForFinished(*reply, kReplyLimitMs));
    delete reply;
    ASSERT_EQ(proxy.heads.size(), 2);
    EXPECT_FALSE(proxy.heads.at(0).toLower().contains("proxy-authorization"));
    EXPECT_TRUE(proxy.heads.at(1).contains("Proxy-Authorization: Digest ")) << proxy.heads.at(1).toStdString();
    for (const QByteArray& head : proxy.heads) {
        EXPECT_FALSE(head.contains("Basic")) << head.toStdString();
        EXPECT_FALSE(head.contains("S3cretPr0xy")) << head.toStdString();
    }
}
