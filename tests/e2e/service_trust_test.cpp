// A login reply that names an address off this computer over plain http:
// the application sends nothing there, shows the error dialog and logs the
// refused address.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebFrame>
#include <algorithm>

#include "DataSynchronizer.h"
#include "JsObject.h"
#include "WebView.h"
#include "WholeSyncTest.h"
#include "support/qt/LogCapture.h"
#include "support/test_paths.hpp"
#include "support/web/OffLoopbackListener.h"

namespace {

using namespace VantorGlobals::SyncState;

class ServiceTrust : public WholeSyncTest {
protected:
    // Runs the event loop until the page's element is shown and no longer
    // fading in, at most timeoutMs.
    static bool shownWithin(QWebFrame* page, const QString& selector, int timeoutMs)
    {
        const QString shown = QStringLiteral("$('%1').is(':visible') && !$('%1').is(':animated')").arg(selector);
        QDeadlineTimer deadline(timeoutMs);
        while (!page->evaluateJavaScript(shown).toBool() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(std::max<qint64>(1, deadline.remainingTime())));
        return page->evaluateJavaScript(shown).toBool();
    }

    // A text as a script's string literal.
    static QString literal(const QString& text)
    {
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    }

    // The sync window after a whole sync, on its last page; null when the
    // sync did not end well.
    DataSynchronizer* syncedWindow()
    {
        if (!startStandins())
            return nullptr;
        startApplication();
        plug(sim::link_kind::hid);
        DataSynchronizer* window = waitForShownWindow();
        return window && waitForSyncEnd() == SyncDone ? window : nullptr;
    }
};

TEST_F(ServiceTrust, a_login_reply_naming_plain_http_off_this_computer_sends_nothing_there)
{
    OffLoopbackListener listener(18559);
    if (!listener.ready())
        GTEST_SKIP() << listener.why().toStdString();
    const QString userAddress = listener.url("/v2/users/1000/");
    ASSERT_TRUE(startStandins({"--base-url", userAddress}));
    LogCapture log;
    startApplication();
    plug(sim::link_kind::hid);
    DataSynchronizer* window = waitForShownWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(waitForSyncEnd(), SyncError) << statesText().toStdString();
    QWebFrame* page = window->pageBridge()->webView()->page()->mainFrame();
    EXPECT_TRUE(shownWithin(page, "#pageInstrText", kWindowMs)) << "the error text did not fade in";
    EXPECT_FALSE(screenshot(QStringLiteral("refused-address"), kErrorShows).isEmpty());
    EXPECT_EQ(page->evaluateJavaScript("$('#pageInstrText').attr('textid') || $('#pageInstrText [textid]').first().attr('textid')").toString(), "progress_info_syncproblems");
    EXPECT_EQ(log.messages().filter("The login reply's baseUrl is not an https address, refused: " + userAddress).size(),
              1)
        << log.messages().join("\n").toStdString();
    EXPECT_EQ(listener.connections(), 0);
    EXPECT_TRUE(standins.uploads().isEmpty());
}

// The page asks the bridge for maps at addresses that Qt reads with the
// host 10.9.9.9 (plain http there, or with a backslash or a fullwidth
// solidus that another reader takes for the end of the host): the network
// layer sends nothing there, the page hears the failure, and the page's
// own rule, in the real engine, takes none of them either.
TEST_F(ServiceTrust, map_downloads_to_plain_http_off_this_computer_send_nothing)
{
    OffLoopbackListener listener(18533);
    if (!listener.ready())
        GTEST_SKIP() << listener.why().toStdString();
    DataSynchronizer* window = syncedWindow();
    ASSERT_NE(window, nullptr) << statesText().toStdString();
    JsObject* bridge = window->pageBridge();
    QWebFrame* page = bridge->webView()->page()->mainFrame();
    const QString maps[] = {
        listener.url("/map.bin"),
        "http://127.0.0.1\\@10.9.9.9:18533/map.bin",
        QString("http://127.0.0.1") + QChar(0xFF0F) + ":80@10.9.9.9:18533/map2.bin",
    };
    const QString mapType = "application/x-kelvo-map";
    for (const QString& map : maps) {
        SCOPED_TRACE(map.toStdString());
        LogCapture log;
        QSignalSpy fail(bridge, SIGNAL(SIGNAL_fail(QString,QString,QString)));
        EXPECT_TRUE(bridge->SLOT_downloadFile(map, "GET", mapType, mapType, "true"));
        ASSERT_TRUE(fail.wait(kSettleMs));
        EXPECT_EQ(log.messages().filter(QRegularExpression("^Refused a request to http://10\\.9\\.9\\.9:18533/map2?\\.bin: ")).size(), 1)
            << log.messages().join("\n").toStdString();
        EXPECT_FALSE(page->evaluateJavaScript("App.RemoteEndpoint.isSecureAddress(" + literal(map) + ")").toBool());
    }
    EXPECT_EQ(listener.connections(), 0);
}

// The shared table of addresses, through the pages' rule in the real engine:
// the same host as node's page and the native rule, or refused.
TEST_F(ServiceTrust, the_engine_decides_the_shared_address_table_as_the_native_rule)
{
    DataSynchronizer* window = syncedWindow();
    ASSERT_NE(window, nullptr) << statesText().toStdString();
    QWebFrame* page = window->pageBridge()->webView()->page()->mainFrame();
    QFile file(QString::fromStdString(test_paths::source_dir()) + "/tests/app/resources/address_rule_cases.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(file.readAll()).object().value("cases").toArray();
    ASSERT_GT(cases.size(), 20);
    for (const QJsonValue& row : cases) {
        const QString address = row.toArray().at(0).toString();
        SCOPED_TRACE(address.toStdString());
        const QString decided = page->evaluateJavaScript(
            QStringLiteral("(function (a) { var r = App.RemoteEndpoint; return r.isSecureAddress(a) ? "
                           "r.plainHost(a).replace(/^\\[|\\]$/g, '') : '(refused)'; })(%1)").arg(literal(address))).toString();
        const QJsonValue host = row.toArray().at(1);
        EXPECT_EQ(decided, host.isNull() ? QString("(refused)") : host.toString());
    }
}

// A page of the content server posts a form to its own server, which answers with
// a 307 to plain http off this computer: the engine asks for the hop, the
// network layer refuses it, and nothing (the body least of all) reaches that
// address.
TEST_F(ServiceTrust, a_redirected_page_post_to_plain_http_off_this_computer_sends_nothing)
{
    OffLoopbackListener listener(18533);
    if (!listener.ready())
        GTEST_SKIP() << listener.why().toStdString();
    DataSynchronizer* window = syncedWindow();
    ASSERT_NE(window, nullptr) << statesText().toStdString();
    const QString content = standins.process().value("contenturl");
    const QString posting = "<html><body><form method='post' action='/web/hop'>"
                            "<input name='map' value='secret'></form>"
                            "<script>document.forms[0].submit();</script></body></html>";
    ASSERT_FALSE(standins.process().control("POST", "fault", QJsonObject{{"path", "/web/ui/posting.html"}, {"status", 200},
                                                                   {"content_type", "text/html"}, {"body", posting}})
                     .isNull());
    ASSERT_FALSE(standins.process().control("POST", "fault", QJsonObject{{"path", "/web/hop"}, {"method", "POST"},
                                                                   {"status", 307}, {"location", listener.url("/landing")}})
                     .isNull());
    LogCapture log;
    const QString refused = "Refused a request to " + listener.url("/landing") + ": neither https nor on this computer";
    window->pageBridge()->webView()->load(QUrl(content + "/ui/posting.html"));
    QDeadlineTimer deadline(kSettleMs);
    while (log.messages().filter(refused).isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(std::max<qint64>(1, deadline.remainingTime())));
    EXPECT_EQ(log.messages().filter(refused).size(), 1) << log.messages().join("\n").toStdString();
    EXPECT_EQ(listener.connections(), 0);
}

}  // namespace
