#include <QLabel>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebFrame>
#include <gmock/gmock.h>

#include "ConnectionDump.h"
#include "OstrelMovie.h"
#include "TestBridge.h"
#include "WebView.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/web/PageServer.h"
#include "support/web/StandinProcess.h"
#include "support/web/WindowWaits.h"
#include "support/hang_limit.hpp"

using namespace VantorGlobals::SyncState;

namespace {

const QString kStartPage = QStringLiteral("qrc:/resources/ui/index.html");
const QString kTimeOutButtons =
    QStringLiteral("errorDlgValues.buttons.syncagain=1;errorDlgValues.buttons.close=1;");

// A page bridge whose content base address is a loopback page server
// serving two pages; no proxy.
class PageLoadingTest : public testing::Test {
protected:
    void SetUp() override
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        server.addPage("/web/ui/page.html", "<html><body>a page</body></html>");
        server.addPage("/web/ui/index.html", "<html><body>the sync page</body></html>");
    }

    QString base() const { return server.url("/web").toString(); }

    // The offline dialog signals of bridge.
    static QSignalSpy* dialogSpy(JsObject& bridge)
    {
        return new QSignalSpy(&bridge, SIGNAL(SIGNAL_showOfflineDialog(QString,QStringList,QString,QString)));
    }

    PageServer server;
};

struct LoadCase {
    QString file;
    QString deviceId;
    DialogState state;
    bool logged;
    QString address;  // "<base>" stands for the content base address
    QString bridgeInPage;
};

}  // namespace

// The address decides: "qrc:" (exactly so) is a built-in page loaded as it
// is; anything else is loaded from the content base address, as the sync
// page of the window's device or, without one, as the device list. The
// window is shown first; only the application's pages get JSObject.
TEST_F(PageLoadingTest, the_address_and_the_device_decide_dialog_state_and_page)
{
    const LoadCase cases[] = {
        {kStartPage, "0000ABCD", OfflineDialog, false, kStartPage, "object"},
        {"ui/page.html", "0000ABCD", SyncDialog, true, "<base>/ui/page.html", "object"},
        {"ui/page.html", "", DeviceListDialog, true, "<base>/ui/page.html", "object"},
        {"QRC:/resources/ui/index.html", "", DeviceListDialog, true, "<base>/QRC:/resources/ui/index.html", "object"},
    };
    for (const LoadCase& row : cases) {
        SCOPED_TRACE(row.file.toStdString() + " / " + row.deviceId.toStdString());
        JsObject bridge(base(), nullptr);
        bridge.SLOT_saveVariable("tcdeviceid", row.deviceId);
        QSignalSpy shown(&bridge, SIGNAL(SIGNAL_showDialog(VantorLayout::WebView*)));
        LogCapture log;
        const QUrl address(QString(row.address).replace("<base>", base()));
        navigateAndWait(bridge.webView(), address, [&] { bridge.SLOT_startByLoading(row.file); });

        EXPECT_EQ(bridge.webView()->page()->mainFrame()->requestedUrl(), address);
        EXPECT_EQ(bridge.SLOT_isOfflineDialog(), row.state == OfflineDialog);
        EXPECT_EQ(bridge.SLOT_isDeviceListDialog(), row.state == DeviceListDialog);
        const QStringList expected = row.logged ? QStringList{"Start loading dialog...", "With proxy: :0/" + row.file}
                                                : QStringList{};
        EXPECT_EQ(log.messages().filter(QRegularExpression("^(Start loading|With proxy)")), expected);
        ASSERT_GE(shown.count(), 1);
        EXPECT_EQ(shown.first().at(0).value<VantorLayout::WebView*>(), bridge.webView());
        EXPECT_EQ(bridge.SLOT_evaluateJS("typeof JSObject").toString(), row.bridgeInPage);
    }
}

// The offline dialog's page, texts, buttons and script stay until the next
// load replaces them, also with nothing.
TEST_F(PageLoadingTest, each_load_replaces_the_offline_dialog_fields)
{
    JsObject bridge(base(), nullptr);
    bridge.SLOT_startByLoading(kStartPage, "ui/progress.html", {"error_message_504"}, kTimeOutButtons,
                               "App.syncMain.errorCase();");
    EXPECT_EQ(bridge.SLOT_offlineFileName(), "ui/progress.html");
    EXPECT_EQ(bridge.SLOT_contentTextIds(), QStringList{"error_message_504"});
    EXPECT_EQ(bridge.SLOT_dialogButtons(), kTimeOutButtons);
    EXPECT_EQ(bridge.SLOT_executeScript(), "App.syncMain.errorCase();");
    bridge.SLOT_startByLoading("ui/page.html");
    EXPECT_EQ(bridge.SLOT_offlineFileName(), "");
    EXPECT_EQ(bridge.SLOT_contentTextIds(), QStringList{});
    EXPECT_EQ(bridge.SLOT_dialogButtons(), "");
    EXPECT_EQ(bridge.SLOT_executeScript(), "");
}

// The waiting animation runs while a window that never showed a page loads
// its start page, until the start page stops it; a window that already
// shows a page does not get it again.
TEST_F(PageLoadingTest, the_waiting_animation_runs_only_before_the_first_page)
{
    JsObject bridge(base(), nullptr);
    ASSERT_TRUE(navigateAndWait(bridge.webView(), QUrl(kStartPage), [&] {
        bridge.SLOT_startByLoading(kStartPage);
        const OstrelMovie* movie = bridge.webView()->findChild<OstrelMovie*>();
        ASSERT_NE(movie, nullptr);
        EXPECT_TRUE(movie->isRunning());
        EXPECT_EQ(bridge.webView()->findChildren<QLabel*>().size(), 3);  // logo, frame, the movie's own (hidden)
    }));
    const OstrelMovie* movie = bridge.webView()->findChild<OstrelMovie*>();
    EXPECT_FALSE(movie->isRunning());  // the start page stopped it when ready
    for (const QLabel* label : bridge.webView()->findChildren<QLabel*>())
        EXPECT_TRUE(label->isHidden());

    bridge.SLOT_startByLoading("ui/index.html");
    EXPECT_FALSE(movie->isRunning());
    EXPECT_EQ(bridge.webView()->findChildren<OstrelMovie*>().size(), 1);
}

// The state names reach the page as objects whose values are texts.
TEST_F(PageLoadingTest, the_page_gets_the_state_and_dialog_type_names_as_texts)
{
    JsObject bridge(base(), nullptr);
    ASSERT_TRUE(loadAndWait(bridge.webView(), server.url("/web/ui/page.html")));
    bridge.SLOT_initSyncStatesJson();
    EXPECT_EQ(bridge.SLOT_evaluateJS("JSON.stringify(syncStates)").toString(),
              "{\"Idle\":\"0\",\"Loading\":\"1\",\"TCFound\":\"2\",\"TCIdling\":\"3\",\"SyncOn\":\"4\","
              "\"SyncDone\":\"5\",\"SyncError\":\"6\",\"SyncInfo\":\"7\",\"FwUpdateOnGoing\":\"8\","
              "\"FwUpdateDone\":\"9\",\"FwUpdateError\":\"10\",\"SystemBusy\":\"11\",\"TCBusy\":\"12\","
              "\"WaitForIdling\":\"13\"}");
    EXPECT_EQ(bridge.SLOT_evaluateJS("JSON.stringify(dialogTypes)").toString(),
              "{\"PromptDialog\":\"0\",\"QuickHelpDialog\":\"1\"}");
}

// The close button: ignored after disableClose; after enableClose, however
// often called, connected once to SLOT_close.
TEST_F(PageLoadingTest, the_close_button_follows_disable_and_enable)
{
    JsObject bridge(base(), nullptr);
    VantorLayout::WebView* view = bridge.webView();
    view->show();
    bridge.SLOT_disableClose();
    EXPECT_FALSE(view->close());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(ConnectionDump(view).count("SIGNAL_close()", "JsObject", "SLOT_close()"), 0);

    bridge.SLOT_enableClose();
    bridge.SLOT_enableClose();
    EXPECT_EQ(ConnectionDump(view).count("SIGNAL_close()", "JsObject", "SLOT_close()"), 1);
    EXPECT_TRUE(view->close());
    EXPECT_FALSE(view->isVisible());
}

// Showing and raising pass the web view, or null to hide and lower.
TEST_F(PageLoadingTest, show_and_put_on_top_pass_the_view_or_null)
{
    JsObject bridge(base(), nullptr);
    QSignalSpy shown(&bridge, SIGNAL(SIGNAL_showDialog(VantorLayout::WebView*)));
    QSignalSpy onTop(&bridge, SIGNAL(SIGNAL_putOnTop(VantorLayout::WebView*)));
    bridge.SLOT_showDialog(true);
    bridge.SLOT_showDialog(false);
    bridge.SLOT_putOnTop(true);
    bridge.SLOT_putOnTop(false);
    ASSERT_EQ(shown.count(), 2);
    ASSERT_EQ(onTop.count(), 2);
    EXPECT_EQ(shown.at(0).at(0).value<VantorLayout::WebView*>(), bridge.webView());
    EXPECT_EQ(shown.at(1).at(0).value<VantorLayout::WebView*>(), nullptr);
    EXPECT_EQ(onTop.at(0).at(0).value<VantorLayout::WebView*>(), bridge.webView());
    EXPECT_EQ(onTop.at(1).at(0).value<VantorLayout::WebView*>(), nullptr);
}

// A page under the content base address that is not found raises the
// offline error dialog; every reply names itself in "replyurl".
TEST_F(PageLoadingTest, a_failed_page_raises_the_offline_error_dialog)
{
    JsObject bridge(base(), nullptr);
    std::unique_ptr<QSignalSpy> dialogs(dialogSpy(bridge));
    LogCapture log;
    navigateAndWait(bridge.webView(), QUrl(base() + "/ui/missing.html"),
                    [&] { bridge.SLOT_startByLoading("ui/missing.html"); });
    ASSERT_EQ(dialogs->count(), 1);
    EXPECT_EQ(dialogs->first(),
              (QVariantList{"ui/progress.html", QStringList{"error_message_400"}, kTimeOutButtons,
                            "App.syncMain.errorCase();"}));
    EXPECT_EQ(bridge.SLOT_getVariable("replyurl"), base() + "/ui/missing.html");
    EXPECT_EQ(log.messages().filter("Show offline error dialog.").size(), 1);

    ASSERT_TRUE(navigateAndWait(bridge.webView(), QUrl(base() + "/ui/page.html"),
                                [&] { bridge.SLOT_startByLoading("ui/page.html"); }));
    EXPECT_EQ(dialogs->count(), 1);
    EXPECT_EQ(bridge.SLOT_getVariable("replyurl"), base() + "/ui/page.html");
}

// A page behind a redirection arrives from its target: the hop that the web
// engine follows is no failure of the page, so no dialog is shown or logged.
TEST_F(PageLoadingTest, a_page_behind_a_redirection_loads_without_the_offline_dialog)
{
    for (const int status : {301, 307}) {
        SCOPED_TRACE(status);
        server.addRedirect("/web/ui/moved.html", server.url("/web/ui/page.html").toString(), status, "moved");
        JsObject bridge(base(), nullptr);
        std::unique_ptr<QSignalSpy> dialogs(dialogSpy(bridge));
        LogCapture log;
        ASSERT_TRUE(navigateAndWait(bridge.webView(), QUrl(base() + "/ui/moved.html"),
                                    [&] { bridge.SLOT_startByLoading("ui/moved.html"); }));
        EXPECT_EQ(bridge.webView()->page()->mainFrame()->toPlainText(), "a page");
        EXPECT_EQ(dialogs->count(), 0);
        EXPECT_EQ(log.messages().filter(QRegularExpression("^(Show offline error dialog|Content:)")).size(), 0)
            << log.messages().join('\n').toStdString();
    }
}

// A page load that does not finish in time is stopped: its aborted reply
// fails the reply check with the time-out text, and the dialog page the
// sync controller then loads does load.
TEST_F(PageLoadingTest, a_hung_page_load_is_stopped_and_shows_the_time_out_dialog)
{
    server.holdPath("/web/ui/index.html");
    TestBridge bridge(base(), nullptr);
    bridge.setPageLoadTimeLimit(300);
    std::unique_ptr<QSignalSpy> dialogs(dialogSpy(bridge));
    QObject::connect(&bridge, &JsObject::SIGNAL_showOfflineDialog,
                     [&](QString page, QStringList ids, QString buttons, QString script) {
                         bridge.setPageLoadTimeLimit(60000);
                         bridge.SLOT_startByLoading(kStartPage, page, ids, buttons, script);
                     });
    LogCapture log;
    ASSERT_TRUE(navigateAndWait(bridge.webView(), QUrl(kStartPage), [&] { bridge.SLOT_startByLoading("ui/index.html"); }));
    ASSERT_EQ(dialogs->count(), 1);
    EXPECT_EQ(dialogs->first(),
              (QVariantList{"ui/progress.html", QStringList{"error_message_504"}, kTimeOutButtons,
                            "App.syncMain.errorCase();"}));
    EXPECT_EQ(log.messages().filter("The page did not load within 0.3 s: its load is stopped.").size(), 1);
    EXPECT_TRUE(bridge.SLOT_isOfflineDialog());
    EXPECT_EQ(bridge.SLOT_contentTextIds(), QStringList{"error_message_504"});
}

// A certificate error is never ignored, also for a host that the page names
// as its content delivery network in "cfurl": the page fails with the
// handshake text.
TEST_F(PageLoadingTest, a_certificate_error_fails_even_for_a_host_named_in_cfurl)
{
    StandinProcess standins;
    ASSERT_TRUE(standins.start({"--tls"})) << standins.error().toStdString();
    const QString content = standins.value("contenturl");
    ASSERT_TRUE(content.startsWith("https://127.0.0.1:"));
    JsObject bridge(content, nullptr);
    bridge.SLOT_saveVariable("cfurl", standins.value("content") + "/cdn");
    std::unique_ptr<QSignalSpy> dialogs(dialogSpy(bridge));
    LogCapture log;
    navigateAndWait(bridge.webView(), QUrl(content + "/ui/index.html"), [&] { bridge.SLOT_startByLoading("ui/index.html"); });
    ASSERT_TRUE(dialogs->count() == 1 || dialogs->wait(test_limits::kHangLimitMs));
    EXPECT_EQ(dialogs->first().at(1).toStringList(), QStringList{"error_message_sslhandshakefailed"});
    EXPECT_EQ(log.messages().filter(QRegularExpression("^Certificate not trusted for 127\\.0\\.0\\.1 ")).size(), 1);
    EXPECT_NE(bridge.SLOT_evaluateJS("typeof App").toString(), "object");
}

// The user closes the window while its page is still loading: the load
// that the window's end stops is no failure of the page. Nothing is logged
// as failed and no error dialog is raised for the window that goes.
TEST_F(PageLoadingTest, closing_the_window_while_its_page_loads_raises_no_error_dialog)
{
    server.holdPath("/web/ui/index.html");
    TestBridge bridge(base(), nullptr);
    std::unique_ptr<QSignalSpy> dialogs(dialogSpy(bridge));
    QSignalSpy quit(&bridge, SIGNAL(SIGNAL_quit()));
    LogCapture log;
    bridge.SLOT_startByLoading("ui/index.html");
    ASSERT_TRUE(server.waitForHeldRequest(test_limits::kHangLimitMs)) << "the page was not asked for";
    bridge.SLOT_close();
    ASSERT_TRUE(quit.wait(test_limits::kHangLimitMs)) << "the window did not go";
    EXPECT_EQ(dialogs->count(), 0);
    EXPECT_EQ(log.messages().filter(QRegularExpression("^(Reply: |Show offline error dialog|status: 0)")),
              QStringList());
}
