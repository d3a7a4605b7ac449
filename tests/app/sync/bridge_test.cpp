#include <QSignalSpy>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QWebFrame>
#include <gmock/gmock.h>

#include "Common.h"
#include "ConnectionDump.h"
#include "SecretMask.h"
#include "TestBridge.h"
#include "WebView.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/SecretScan.h"
#include "support/web/PageServer.h"
#include "support/web/WindowWaits.h"

using testing::UnorderedElementsAre;
using VantorLib::Common;
using VantorLib::SecretMask;

namespace {

const QString kEmptyPage = "<html><head></head><body></body></html>";

}  // namespace

// A new bridge holds the encoded application login, the available
// languages and an empty web-service login: the pages never get the
// service's credentials, which hosts.conf sets here.
TEST(BridgeTest, a_new_bridge_holds_the_three_configuration_variables)
{
    ASSERT_FALSE(Common::getSettingsValue("zemraloginpass").isEmpty());
    LogCapture log;
    JsObject bridge;
    EXPECT_THAT(bridge.sessionVariableNames(),
                UnorderedElementsAre("login_api_encoded_key", "avllangcodes", "zemralogin"));
    EXPECT_EQ(bridge.SLOT_getVariable("login_api_encoded_key"),
              QString(QByteArray("Kelvo Vantor:TestAppKey-4711").toBase64()));
    EXPECT_EQ(bridge.SLOT_getVariable("avllangcodes"), "cs,da,de,en,es,fi,fr,id,it,ja,ko,nl,no,pl,pt,ru,sv,tr,zh_CN");
    EXPECT_EQ(bridge.SLOT_getVariable("zemralogin"), "");
    EXPECT_EQ(bridge.contentBaseAddress(), "http://127.0.0.1:1/web");
    EXPECT_FALSE(bridge.SLOT_isOfflineDialog());
    EXPECT_FALSE(bridge.SLOT_isDeviceListDialog());
    EXPECT_EQ(bridge.webView()->page()->mainFrame()->toHtml(), kEmptyPage);
    EXPECT_EQ(log.lines().filter("Zr8-service-password").size(), 0);
}

// Absent names read as empty text; a new value replaces the old one; empty
// text keeps the name. A password a page stores is masked in the log.
TEST(BridgeTest, session_variables_are_named_texts)
{
    JsObject bridge;
    EXPECT_EQ(bridge.SLOT_getVariable("tcdeviceid"), "");
    bridge.SLOT_saveVariable("tcdeviceid", "0000ABCD");
    bridge.SLOT_saveVariable("tcdeviceid", "00001234");
    EXPECT_EQ(bridge.SLOT_getVariable("tcdeviceid"), "00001234");
    bridge.SLOT_saveVariable("tcdeviceid", "");
    EXPECT_EQ(bridge.SLOT_getVariable("tcdeviceid"), "");
    EXPECT_TRUE(bridge.sessionVariableNames().contains("tcdeviceid"));

    SecretScan::rememberLogin("user@example.com", "Typed-Pa55word");
    bridge.SLOT_saveVariable("password", "Typed-Pa55word");
    EXPECT_EQ(bridge.SLOT_getVariable("password"), "Typed-Pa55word");
    EXPECT_EQ(SecretMask::apply("-D login with Typed-Pa55word"), "-D login with " + SecretMask::kMask);
}

// Reloading the configuration asks the page for the stored language's
// translation; the language reaches the script as one string, whatever it
// holds.
TEST(BridgeTest, reloading_the_configuration_passes_the_language_as_one_script_string)
{
    QTemporaryDir dir;
    const QUrl page = writePage(dir.filePath("page.html"),
                                "<html><body><script>var calls = []; var App = {Common: {loadTranslationFile: "
                                "function (r, lang, base, done) { calls.push([lang, base, typeof done]); }}, "
                                "syncMain: {url_translations: 'tr/translations.json'}}; "
                                "function settingsTrLoad() {}</script></body></html>");
    JsObject bridge;
    ASSERT_TRUE(loadAndWait(bridge.webView(), page));
    const QStringList languages = {"de", "zh_CN", "x'); window.injected = 1; ('", "a\"b\\c\nd", ""};
    for (const QString& language : languages) {
        Common::setSettingsValue("language", language);
        bridge.SLOT_reinitConfigurations();
        EXPECT_EQ(bridge.SLOT_evaluateJS("calls.length ? calls.pop().join('|') : 'none'").toString(),
                  language + "|tr/translations.json|function");
    }
    EXPECT_EQ(bridge.SLOT_evaluateJS("typeof window.injected").toString(), "undefined");
    Common::setSettingsValue("language", "");
}

// Without a web view, scripts give false, the page has no text and the
// configuration is still read.
TEST(BridgeTest, without_a_web_view_nothing_is_evaluated)
{
    JsObject bridge;
    delete bridge.webView();
    EXPECT_EQ(bridge.webView(), nullptr);
    EXPECT_EQ(bridge.SLOT_evaluateJS("1 + 1"), QVariant(false));
    EXPECT_EQ(bridge.getPageContentSize(), 0);
    bridge.SLOT_saveVariable("zemralogin", "changed");
    bridge.SLOT_reinitConfigurations();
    EXPECT_EQ(bridge.SLOT_getVariable("zemralogin"), "");
    bridge.SLOT_resetProxy();
    bridge.SLOT_enableClose();
}

// Wiring the web view a second time leaves one connection per signal, and
// the view's own connections (its load log) in place: each load is logged
// once, a failed page raises one offline dialog.
TEST(BridgeTest, wiring_the_web_view_twice_keeps_single_connections)
{
    PageServer server;
    server.addPage("/web/ui/page.html", "<html><body>page</body></html>");
    TestBridge bridge(server.url("/web").toString(), nullptr);
    bridge.initWebView();

    VantorLayout::WebView* view = bridge.webView();
    QWebPage* page = view->page();
    const ConnectionDump viewDump(view);
    EXPECT_EQ(viewDump.count("destroyed(QObject*)", "JsObject", "SLOT_quit()"), 1);
    EXPECT_EQ(viewDump.count("SIGNAL_close()", "JsObject", "SLOT_close()"), 1);
    EXPECT_EQ(viewDump.count("loadStarted()", "JsObject", "SLOT_loadStart()"), 1);
    EXPECT_EQ(viewDump.count("loadProgress(int)", "JsObject", "SLOT_setProgress(int)"), 1);
    EXPECT_EQ(viewDump.count("loadFinished(bool)", "JsObject", "SLOT_loadFinnished(bool)"), 1);
    EXPECT_EQ(viewDump.count("loadFinished(bool)", "VantorLayout::WebView", "pageLoaded(bool)"), 1);
    EXPECT_EQ(ConnectionDump(page->mainFrame())
                  .count("javaScriptWindowObjectCleared()", "JsObject", "SLOT_addJSObject()"),
              1);
    const ConnectionDump managerDump(page->networkAccessManager());
    EXPECT_EQ(managerDump.count("finished(QNetworkReply*)", "JsObject", "SLOT_replyReceived(QNetworkReply*)"), 1);
    EXPECT_EQ(managerDump.count("sslErrors(QNetworkReply*,QList<QSslError>)", "JsObject",
                                "SLOT_handleSslErrors(QNetworkReply*,QList<QSslError>)"),
              1);
    EXPECT_EQ(managerDump.count("networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility)", "JsObject",
                                "SLOT_networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility)"),
              1);
    EXPECT_EQ(page->mainFrame()->toHtml(), kEmptyPage);

    LogCapture log;
    QSignalSpy dialogs(&bridge, SIGNAL(SIGNAL_showOfflineDialog(QString,QStringList,QString,QString)));
    ASSERT_TRUE(loadAndWait(view, server.url("/web/ui/page.html")));
    EXPECT_EQ(log.messages().filter(QRegularExpression("^status: 1$")).size(), 1);
    loadAndWait(view, server.url("/web/ui/missing.html"));
    EXPECT_EQ(dialogs.count(), 1);
}
