#include <QWebFrame>
#include <gmock/gmock.h>

#include "Common.h"
#include "PageBridgeRules.h"
#include "support/web/PageServer.h"
#include "WebPage.h"
#include "WebView.h"
#include "support/web/WindowWaits.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"

using VantorLayout::PageBridgeRules;

TEST(page_bridge_rules_test, bridge_goes_to_builtin_pages_and_pages_under_the_allowed_base)
{
    const QUrl base("http://127.0.0.1:1/web");
    const struct {
        QString page;
        QUrl base;
        bool allowed;
    } cases[] = {
        {"qrc:/resources/ui/index.html", base, true},
        {"http://127.0.0.1:1/web/ui/index.html", base, true},
        {"http://127.0.0.1:1/web/", base, true},
        {"http://127.0.0.1:1/web", base, true},
        {"http://127.0.0.1:1/web/ui/index.html", QUrl("http://127.0.0.1:1/web/"), true},
        {"http://127.0.0.1:1/webshop/index.html", base, false},
        {"http://127.0.0.1:1/web/../other/index.html", base, false},
        {"http://127.0.0.1:1/web/%2e%2e/other/index.html", base, false},
        {"http://127.0.0.1:2/web/ui/index.html", base, false},
        {"https://127.0.0.1:1/web/ui/index.html", base, false},
        {"http://localhost:1/web/ui/index.html", base, false},
        {"http://127.0.0.1:1/", base, false},
        {"file:///web/ui/index.html", base, false},
        {"data:text/html,<p>hi</p>", base, false},
        {"about:blank", base, false},
        {"", base, false},
        {"https://content.kelvo.example:443/web/ui/a.html", QUrl("https://CONTENT.kelvo.example/web"), true},
        {"https://content.kelvo.example/web/ui/a.html", QUrl("https://content.kelvo.example:8443/web"), false},
        {"http://127.0.0.1:1/web/ui/index.html", QUrl(), false},
        {"http://127.0.0.1:1/web/ui/index.html", QUrl("web/"), false},
        {"file:///web/ui/index.html", QUrl("file:///web"), false},
        {"qrc:/resources/ui/index.html", QUrl(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageBridgeRules::mayPublishBridge(QUrl(c.page), c.base), c.allowed)
            << c.page.toStdString() << " under " << c.base.toString().toStdString();
}

// What a page sees of the bridge is judged on the address it really shows:
// a redirection away from the allowed folder leaves the page without it.
TEST(page_bridge_rules_test, a_page_redirected_out_of_the_allowed_base_gets_no_bridge)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray page = "<html><body><script>document.title = typeof JSObject;</script></body></html>";
    server.addPage("/web/ui/page.html", page);
    server.addPage("/elsewhere/page.html", page);
    server.addRedirect("/web/ui/away", server.url("/elsewhere/page.html").toString());
    server.addRedirect("/web/ui/inside", "/web/ui/page.html");
    const QUrl base = server.url("/web");

    VantorLayout::WebView view;
    QObject bridge;
    QWebFrame* frame = view.page()->mainFrame();
    QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared,
                     [&] { PageBridgeRules::publishBridge(frame, "JSObject", &bridge, base); });

    QUrl otherHost = server.url("/web/ui/page.html");
    otherHost.setHost("localhost");
    const struct {
        QUrl start;
        QString bridge;
    } cases[] = {
        {server.url("/web/ui/page.html"), "object"},
        {server.url("/web/ui/inside"), "object"},
        {server.url("/web/ui/away"), "undefined"},
        {server.url("/elsewhere/page.html"), "undefined"},
        {otherHost, "undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.toString().toStdString());
        LogCapture log;
        ASSERT_TRUE(loadAndWait(&view, c.start));
        EXPECT_EQ(frame->title(), c.bridge);
        const int refusals = log.messages().filter("is not one of the application's pages: it does not get JSObject.").size();
        EXPECT_EQ(refusals, c.bridge == "object" ? 0 : 1);
    }
}

// The engine lets a frame of the same origin reach its parent: a page of the
// content server that is not one of the application's pages is never shown
// in a frame of one, neither directly nor through a redirection, so it
// never sees the bridge through parent or top. The application's own pages
// may be framed.
TEST(page_bridge_rules_test, a_frame_of_another_page_of_the_same_origin_never_reaches_the_bridge)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray framed =
        "<html><body><script>parent.seen.push(location.pathname + ':' + typeof parent.JSObject + '/' + "
        "typeof top.JSObject);</script></body></html>";
    server.addPage("/web/ui/inner.html", framed);
    server.addPage("/elsewhere/page.html", framed);
    server.addPage("/elsewhere/redirected.html", framed);
    server.addRedirect("/web/ui/away", "/elsewhere/redirected.html");
    server.addPage("/web/ui/frames.html",
                   "<html><head><script>var seen = [];</script></head><body>"
                   "<iframe src='/web/ui/inner.html'></iframe>"
                   "<iframe src='/elsewhere/page.html'></iframe>"
                   "<iframe src='/web/ui/away'></iframe>"
                   "<iframe src='about:blank'></iframe>"
                   "</body></html>");
    const QUrl base = server.url("/web");

    VantorLayout::WebView view;
    view.webPage()->setApplicationPages(base);
    QObject bridge;
    QWebFrame* frame = view.page()->mainFrame();
    QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared,
                     [&] { PageBridgeRules::publishBridge(frame, "JSObject", &bridge, base); });
    LogCapture log;
    ASSERT_TRUE(loadAndWait(&view, server.url("/web/ui/frames.html")));
    EXPECT_EQ(frame->evaluateJavaScript("typeof JSObject").toString(), "object");
    EXPECT_EQ(frame->evaluateJavaScript("seen.join(',')").toString(), "/web/ui/inner.html:object/object");
    EXPECT_EQ(frame->childFrames().size(), 4);
    EXPECT_EQ(log.messages().filter("A frame may show only the application's pages: ").size(), 2)
        << log.messages().join("\n").toStdString();
}

TEST(page_bridge_rules_test, pages_never_read_the_service_credentials)
{
    ASSERT_FALSE(VantorLib::Common::getSettingsValue("apploginapikey").isEmpty());
    VantorLib::Common::setSettingsValue("language", "fi");
    const struct {
        QString key;
        QString value;
    } cases[] = {
        {"apploginapikey", ""}, {"APPLOGINAPIKEY", ""}, {"zemraloginpass", ""},
        {"zemraloginname", ""}, {"language", "fi"},     {"apploginname", "Kelvo Vantor"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_EQ(PageBridgeRules::settingForPage(c.key), c.value) << c.key.toStdString();
        EXPECT_EQ(log.messages().size(), PageBridgeRules::isHiddenFromPages(c.key) ? 1 : 0);
    }
    VantorLib::Common::setSettingsValue("language", "");
}
