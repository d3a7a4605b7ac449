// The curl engine speaks http and https only: an address of any other
// scheme that reaches it (the network manager refuses them before, this is
// the second line) fails as an unknown protocol, having read or sent
// nothing.
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include "CurlReply.h"
#include "CurlTransferEngine.h"
#include "support/qt/ReplyWait.h"

namespace {

// A GET of url straight on a curl reply: its network error and what it read.
std::pair<QNetworkReply::NetworkError, QByteArray> fetch(CurlTransferEngine& engine, const QUrl& url)
{
    CurlReply reply(QNetworkAccessManager::GetOperation, QNetworkRequest(url), QByteArray(),
                    QNetworkProxy(QNetworkProxy::NoProxy), nullptr, &engine);
    if (!waitForFinished(reply))
        return {QNetworkReply::TimeoutError, QByteArray()};
    return {reply.error(), reply.readAll()};
}

}  // namespace

TEST(CurlProtocolsTest, an_address_that_is_not_http_or_https_fails_with_nothing_read_or_sent)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("a file of this computer");
    file.flush();
    // Counts the connections that the other schemes would make, and ends
    // each at once, so that no client waits for a greeting.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* connection = listener.nextPendingConnection()) {
            ++connections;
            connection->abort();
            connection->deleteLater();
        }
    });
    const QString port = QString::number(listener.serverPort());
    CurlTransferEngine engine;
    for (const QString& address :
         {QUrl::fromLocalFile(file.fileName()).toString(), "ftp://127.0.0.1:" + port + "/x",
          "gopher://127.0.0.1:" + port + "/x", "dict://127.0.0.1:" + port + "/d:x",
          "telnet://127.0.0.1:" + port, "ldap://127.0.0.1:" + port + "/o=x", "scp://127.0.0.1:" + port + "/x"}) {
        SCOPED_TRACE(address.toStdString());
        const auto outcome = fetch(engine, QUrl(address));
        EXPECT_EQ(outcome.first, QNetworkReply::ProtocolUnknownError);
        EXPECT_EQ(outcome.second, QByteArray());
        listener.waitForNewConnection(0);  // takes one still waiting to be accepted
        EXPECT_EQ(connections, 0);
    }
}
