// The rule every request of the application passes before it leaves: where
// it may go (the same decision as the pages' rule, on a shared table), and
// that no header a page names can add a line of its own.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "BridgeFixture.h"
#include "ProxyChoice.h"
#include "RequestCatcher.h"
#include "RequestRefusal.h"
#include "SecureAddress.h"
#include "support/qt/LogCapture.h"
#include "support/test_paths.hpp"

namespace {

QJsonArray sharedAddressCases()
{
    QFile file(QString::fromStdString(test_paths::source_dir()) + "/tests/app/resources/address_rule_cases.json");
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    return QJsonDocument::fromJson(file.readAll()).object().value("cases").toArray();
}

QNetworkRequest requestWith(const char* address, const QByteArray& header = QByteArray(),
                            const QByteArray& value = QByteArray())
{
    QNetworkRequest request{QUrl(QString::fromUtf8(address), QUrl::TolerantMode)};
    if (!header.isEmpty())
        request.setRawHeader(header, value);
    return request;
}

const char kControlRefusal[] = "a header holds a line break or another control character";

// What the pages could put in a header that leaves no request: the C0
// controls but the horizontal tab, DEL, and the line separators NEL, U+2028
// and U+2029.
const QString kControlCharacters[] = {
    QString(QChar(0)), "\x01", "\x0b", "\x0c", "\x1b", "\x7f", "\r", "\n",
    QString(QChar(0x85)), QString(QChar(0x2028)), QString(QChar(0x2029)),
};

}  // namespace

// The pages' side of the same table runs in remote_endpoint.test.js.
TEST(address_rule_test, native_side_decides_every_address_of_the_shared_table_as_the_pages_do)
{
    const QJsonArray cases = sharedAddressCases();
    ASSERT_GT(cases.size(), 20);
    for (const QJsonValue& row : cases) {
        const QString address = row.toArray().at(0).toString();
        const QJsonArray columns = row.toArray();
        const QJsonValue host = columns.size() > 2 ? columns.at(2) : columns.at(1);
        SCOPED_TRACE(address.toStdString());
        const QUrl url(address, QUrl::TolerantMode);
        const QString refused = QStringLiteral("(refused)");
        EXPECT_EQ(isHttpsOrLoopback(url) ? url.host() : refused, host.isNull() ? refused : host.toString());
    }
}

TEST(address_rule_test, what_may_leave)
{
    const struct {
        QNetworkRequest request;
        const char* refusal;  // the start of the reason; null when the request may leave
    } cases[] = {
        {requestWith("qrc:/resources/ui/progress.html"), nullptr},
        {requestWith("file:///tmp/kelvo/langs/index.html"), nullptr},
        {requestWith("data:text/plain,x"), nullptr},
        {requestWith("https://content.example/web", "Accept", "application/json; q=1"), nullptr},
        {requestWith("http://127.0.0.1:18531/v2", "Content-Encoding", "gzip"), nullptr},
        {requestWith("file://10.9.9.9/share/map.bin"), "not a web address"},
        {requestWith("ftp://127.0.0.1/map.bin"), "not a web address"},
        {requestWith("http://10.9.9.9:18533/map.bin"), "neither https nor on this computer"},
        {requestWith("http://127.0.0.1\\@10.9.9.9:18533/map.bin"), "not a plain address"},
        {requestWith("https://content.example/web", "Accept", "text/html;\tq=1, \xc3\x85ngstr\xc3\xb6m"), nullptr},
        {requestWith("http://127.0.0.1:18531/v2", "Content-Type", "application/x-protobuf\r\nX-Injected: 1"),
         kControlRefusal},
        {requestWith("https://content.example/web", "Accept", "text/html\nX-Injected: 1"), kControlRefusal},
        {requestWith("https://content.example/web", "X-Name\r\nX-Injected", "1"), kControlRefusal},
        {requestWith("https://content.example/web", "X-Name\x01", "1"), kControlRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.url().toString().toStdString());
        const QString reason = RequestRefusal::reasonFor(c.request);
        if (c.refusal)
            EXPECT_TRUE(reason.startsWith(c.refusal)) << reason.toStdString();
        else
            EXPECT_EQ(reason, QString());
    }
}

// Whether a host is this computer is one decision for every rule that
// asks: plain http goes only there, and no request there takes the proxy.
// "localhost." with the root's dot is not: the system's resolver may ask the
// name servers for it.
TEST(address_rule_test, every_rule_takes_the_same_hosts_for_this_computer)
{
    const QNetworkProxy configured(QNetworkProxy::HttpProxy, "10.9.9.7", 3128);
    const struct {
        const char* host;
        bool thisComputer;
    } cases[] = {
        {"localhost", true},  {"LocalHost", true},  {"127.0.0.1", true},
        {"127.200.0.9", true}, {"::1", true},        {"localhost.", false},
        {"LOCALHOST.", false}, {"localhost.localdomain", false},
        {"10.9.9.9", false},  {"content.example", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        QUrl url(QStringLiteral("http://host:8080/v2/x"));
        url.setHost(QString::fromLatin1(c.host));
        EXPECT_EQ(isThisComputer(url.host()), c.thisComputer);
        EXPECT_EQ(RequestRefusal::reasonFor(QNetworkRequest(url)).isEmpty(), c.thisComputer);
        EXPECT_EQ(ProxyChoice::forQuery(QNetworkProxyQuery(url), configured).type(),
                  c.thisComputer ? QNetworkProxy::NoProxy : QNetworkProxy::HttpProxy);
    }
}

class HeaderControlTest : public BridgeFixture {};

// Each control character in a type or encoding that the page passes fails
// the transfer, a read or a write, with one log line: nothing reaches the
// server; the next clean request is the first thing it sees.
TEST_F(HeaderControlTest, a_header_with_a_control_character_fails_the_transfer_and_sends_nothing)
{
    for (const QString& control : kControlCharacters) {
        for (const bool isWrite : {false, true}) {
            SCOPED_TRACE(QString::number(control.at(0).unicode(), 16).toStdString() +
                         (isWrite ? " write" : " read"));
            RequestCatcher catcher;
            ASSERT_TRUE(catcher.isListening());
            const QString address = catcher.url("/v2/users/1000/r").toString();
            const QString injected = "gzip" + control + "X-Injected: 1";
            LogCapture log;
            QSignalSpy fail(bridge.get(), SIGNAL(SIGNAL_fail(QString,QString,QString)));
            if (isWrite)
                bridge->SLOT_writeBinaryToRemote(address, "POST", "CAE=", "application/x-protobuf", "*/*", injected);
            else
                bridge->SLOT_readBinaryFromRemote(address, "GET", injected, false, "true");
            ASSERT_TRUE(fail.wait(5000));
            EXPECT_EQ(fail.first().at(1).toString(), "0");
            EXPECT_EQ(log.messages().filter("Refused a request to " + address + ": " + kControlRefusal).size(), 1)
                << log.messages().join("\n").toStdString();

            QSignalSpy read(bridge.get(), SIGNAL(SIGNAL_fileRead(QString,QString,QString)));
            bridge->SLOT_readBinaryFromRemote(address + "?clean", "GET", "application/x-protobuf", false, "true");
            const QByteArray head = catcher.waitForRequest();
            EXPECT_TRUE(head.startsWith("GET /v2/users/1000/r?clean ")) << head.toStdString();
            EXPECT_FALSE(head.contains("X-Injected")) << head.toStdString();
            EXPECT_TRUE(read.wait(5000));
        }
    }
}
