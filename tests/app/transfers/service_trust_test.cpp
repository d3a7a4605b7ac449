// Where the application's key and the user's data may go from the sync
// window: the bridge's transfers only to https addresses (http only on this
// computer), and the key only to the configured services, also when a page's
// request is redirected.
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebFrame>

#include "BridgeFixture.h"
#include "Common.h"
#include "RequestCatcher.h"
#include "ServiceKeyGuard.h"
#include "WebView.h"
#include "support/qt/LogCapture.h"
#include "support/web/StandinProcess.h"
#include "support/web/WindowWaits.h"

using VantorLib::Common;

namespace {

QByteArray encodedKey()
{
    return Common::createBasicAuth(Common::getSettingsValue("apploginname"),
                                   Common::getSettingsValue("apploginapikey"));
}

// A page of the content server that asks for address with the key, as the
// page framework's own requests do.
QString keyedRequestPage(const QString& address)
{
    return QStringLiteral(
               "<html><head><script>"
               "var request = new XMLHttpRequest();"
               "request.open('GET', '%1');"
               "request.setRequestHeader('authorization', 'Basic %2');"
               "request.setRequestHeader('X-Copy', '%2');"
               "request.onloadend = function () { document.title = 'done'; };"
               "request.send();"
               "</script></head><body>keyed</body></html>")
        .arg(address, QString::fromLatin1(encodedKey()));
}

}  // namespace

class ServiceTrustTest : public BridgeFixture {};

// Not https, and not on this computer: the network layer makes no request
// and the page hears a failure without status, which ends the sync in the
// error dialog; the log names the address, without its user name or query. (That
// nothing reaches such an address is shown end to end.)
TEST_F(ServiceTrustTest, binary_transfers_to_an_address_that_is_not_https_send_nothing)
{
    const QString shown = "http://10.9.9.9:18533/v2/users/1000/E/BASE.BPB?token=***";
    const QString address = "http://app:pw@10.9.9.9:18533/v2/users/1000/E/BASE.BPB?token=t";
    for (const bool isWrite : {true, false}) {
        SCOPED_TRACE(isWrite ? "write" : "read");
        LogCapture log;
        QSignalSpy fail(bridge.get(), SIGNAL(SIGNAL_fail(QString,QString,QString)));
        if (isWrite)
            bridge->SLOT_writeBinaryToRemote(address, "PUT", "CAE=", "application/x-protobuf", "application/json", "");
        else
            bridge->SLOT_readBinaryFromRemote(address, "GET", "application/x-protobuf", false, "true");
        EXPECT_EQ(fail.count(), 0) << "answered before the page's call returned";
        ASSERT_TRUE(fail.wait(5000));
        EXPECT_EQ(fail.first(), (QList<QVariant>{QString(), QStringLiteral("0"), QString()}));
        EXPECT_EQ(bridge->SLOT_getVariable("replyurl"), address);
        const QStringList lines = log.messages();
        EXPECT_EQ(lines.filter("Refused a request to " + shown + ": ").size(), 1)
            << lines.join("\n").toStdString();
        EXPECT_EQ(lines.filter("token=t").size() + lines.filter("pw").size(), 0) << lines.join("\n").toStdString();
    }
}

// The engine follows a page's redirection by a new request that repeats the
// page's headers: the hop to another origin leaves without the key, while
// the services keep getting it.
TEST_F(ServiceTrustTest, a_page_request_redirected_to_another_origin_leaves_the_key_behind)
{
    RequestCatcher other;
    ASSERT_TRUE(other.isListening());
    fault({{"path", "/web/ui/keyed.html"}, {"status", 200}, {"content_type", "text/html"},
           {"body", keyedRequestPage(content("/hop"))}});
    fault({{"path", "/web/hop"}, {"status", 302}, {"location", other.url("/landing").toString()}});
    LogCapture log;
    VantorLayout::WebView* view = bridge->webView();
    ASSERT_TRUE(loadAndWait(view, QUrl(content("/ui/keyed.html"))));
    const QByteArray head = other.waitForHeadStarting("GET /landing ", 5000);
    ASSERT_FALSE(head.isEmpty()) << "the redirection was not followed";
    EXPECT_FALSE(head.toLower().contains("authorization:")) << head.toStdString();
    EXPECT_FALSE(head.contains(encodedKey())) << head.toStdString();
    const QJsonArray hops = requestsTo("/web/hop");
    ASSERT_EQ(hops.size(), 1);
    EXPECT_EQ(hops.first().toObject().value("headers").toObject().value("authorization").toString(),
              "Basic " + QString::fromLatin1(encodedKey()));
    EXPECT_EQ(log.messages().filter("The application key was kept from a request to http://127.0.0.1:18532,").size(),
              1)
        << log.messages().join("\n").toStdString();
}

// What leaves the guard: the key, in the Authorization header or in any
// other, only for the configured services; never a redirection that Qt
// follows by itself.
TEST_F(ServiceTrustTest, the_guard_lets_the_key_go_only_to_the_services)
{
    const QByteArray key = encodedKey();
    const QByteArray bareKey = Common::getSettingsValue("apploginapikey").toUtf8();
    const struct {
        const char* url;
        QByteArray header;
        QByteArray value;
        bool kept;
    } cases[] = {
        {"http://127.0.0.1:18531/v2/users/1000/a", "Authorization", "Basic " + key, true},
        {"http://127.0.0.1:18530/web/ui/index.html", "authorization", "Basic " + key, true},
        {"http://127.0.0.1:18532/landing", "Authorization", "Basic " + key, false},
        {"http://127.0.0.1:18532/landing", "authorization", "Basic dXNlcjpvdGhlcg==", false},
        {"http://127.0.0.1:18532/landing", "X-Copy", key, false},
        {"http://127.0.0.1:18532/landing", "X-Copy", "key=" + bareKey, false},
        {"http://127.0.0.1:18532/landing", "X-Other", "Basic dXNlcjpvdGhlcg==", true},
        {"http://localhost:18531/v2", "Authorization", "Basic " + key, false},
        {"https://127.0.0.1:18531/v2", "Authorization", "Basic " + key, false},
        {"http://10.9.9.9:18531/v2", "Authorization", "Basic " + key, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.header.toStdString());
        QNetworkRequest request{QUrl(c.url)};
        request.setRawHeader(c.header, c.value);
        request.setRawHeader("Accept", "text/html");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        const QNetworkRequest sent = ServiceKeyGuard::guarded(request);
        EXPECT_EQ(sent.rawHeader(c.header), c.kept ? c.value : QByteArray());
        EXPECT_EQ(sent.rawHeader("Accept"), "text/html");
        EXPECT_EQ(sent.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                  int(QNetworkRequest::ManualRedirectPolicy));
    }
}
