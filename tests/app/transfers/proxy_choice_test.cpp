// Which requests go through the application proxy: none to this computer,
// every other on each path alike (the page's own manager on Qt's channel,
// the bridge's reads and uploads on curl's), whatever NO_PROXY says. The
// proxies listen in the test's own network namespace; the host off this
// computer that the requests name (10.9.9.8) is reached by no one.
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QWebPage>

#include "BridgeFixture.h"
#include "ProxyRecorder.h"
#include "WebView.h"
#include "support/hang_limit.hpp"
#include "support/web/OffLoopbackListener.h"

namespace {

const char kElsewhere[] = "https://10.9.9.8/v2/users/1000/";

// The namespace's own address 10.9.9.9 on a port no test uses.
const quint16 kPlacingPort = 18537;

}  // namespace

class ProxyChoiceTest : public BridgeFixture {
protected:
    void TearDown() override
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        qunsetenv("NO_PROXY");
        qunsetenv("no_proxy");
        BridgeFixture::TearDown();
    }

    // The application proxy as the settings make it, given to the page
    // as before each page load.
    void useProxy(const QNetworkProxy& proxy)
    {
        QNetworkProxy::setApplicationProxy(proxy);
        bridge->SLOT_resetProxy();
    }

    // One request on each path to base + a name of the path; waits for each
    // to end.
    void sendOnEveryPath(const QString& base)
    {
        QNetworkAccessManager* page = bridge->webView()->page()->networkAccessManager();
        QNetworkReply* loaded = page->get(QNetworkRequest(QUrl(base + "page")));
        QSignalSpy pageDone(loaded, SIGNAL(finished()));
        EXPECT_TRUE(loaded->isFinished() || pageDone.wait(test_limits::kHangLimitMs)) << "page";
        loaded->deleteLater();

        QSignalSpy readFailed(bridge.get(), SIGNAL(SIGNAL_fail(QString,QString,QString)));
        QSignalSpy read(bridge.get(), SIGNAL(SIGNAL_fileRead(QString,QString,QString)));
        bridge->SLOT_readBinaryFromRemote(base + "read", "GET", "application/x-protobuf", false, "false");
        EXPECT_TRUE(waitUntil([&] { return read.count() + readFailed.count() > 0; }, test_limits::kHangLimitMs))
            << "read";

        QSignalSpy writeFailed(bridge.get(), SIGNAL(SIGNAL_fail(QString,QString,QString)));
        QSignalSpy written(bridge.get(), SIGNAL(SIGNAL_fileWritten(QString,QString,QString)));
        bridge->SLOT_writeBinaryToRemote(base + "write", "POST", "CAE=", "application/x-protobuf", "*/*", "");
        EXPECT_TRUE(waitUntil([&] { return written.count() + writeFailed.count() > 0; }, test_limits::kHangLimitMs))
            << "write";
    }
};

// The services on this computer, the application proxy off it: the stand-in
// gets each request, the proxy none.
TEST_F(ProxyChoiceTest, requests_to_this_computer_never_go_through_the_proxy)
{
    OffLoopbackListener placed(kPlacingPort);
    if (!placed.ready())
        GTEST_SKIP() << placed.why().toStdString();
    ProxyRecorder proxy(OffLoopbackListener::address());
    ASSERT_TRUE(proxy.isListening());
    useProxy(proxy.proxy());

    sendOnEveryPath(remote("/users/1000/uploads/direct-"));

    EXPECT_EQ(requestsTo("/v2/users/1000/uploads/direct-page").size(), 1);
    EXPECT_EQ(requestsTo("/v2/users/1000/uploads/direct-read").size(), 1);
    EXPECT_EQ(requestsTo("/v2/users/1000/uploads/direct-write").size(), 1);
    EXPECT_TRUE(proxy.requestLines().isEmpty()) << proxy.requestLines().join('\n').toStdString();
}

// A host off this computer: each path asks the proxy for the tunnel, with
// NO_PROXY naming that host or not. A proxy at an IPv6 address is written
// in brackets for the bridge's transfers; Qt 5.15 itself opens no tunnel
// through such a proxy (its replies fail with HostNotFoundError before
// they connect), so there only the read and the upload reach it.
TEST_F(ProxyChoiceTest, requests_to_another_host_take_the_proxy_on_every_path_alike)
{
    OffLoopbackListener placed(kPlacingPort);
    if (!placed.ready())
        GTEST_SKIP() << placed.why().toStdString();
    const struct {
        const char* name;
        QHostAddress address;
        bool noProxy;
        int tunnels;
    } rows[] = {
        {"proxy off this computer", OffLoopbackListener::address(), false, 3},
        {"NO_PROXY naming the host", OffLoopbackListener::address(), true, 3},
        {"proxy at an IPv6 address", QHostAddress::LocalHostIPv6, false, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ProxyRecorder proxy(row.address);
        ASSERT_TRUE(proxy.isListening()) << proxy.error().toStdString();
        if (row.noProxy) {
            qputenv("NO_PROXY", "10.9.9.8");
            qputenv("no_proxy", "10.9.9.8");
        }
        useProxy(proxy.proxy());

        sendOnEveryPath(kElsewhere);

        EXPECT_TRUE(proxy.waitForHeads(row.tunnels, test_limits::kHangLimitMs));
        EXPECT_EQ(proxy.requestLines().size(), row.tunnels);
        for (const QByteArray& line : proxy.requestLines())
            EXPECT_TRUE(line.startsWith("CONNECT 10.9.9.8:443 ")) << line.toStdString();
    }
}
