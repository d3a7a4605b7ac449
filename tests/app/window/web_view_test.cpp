#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebFrame>
#include <gmock/gmock.h>

#include "Common.h"
#include "WebPage.h"
#include "WebView.h"
#include "support/web/WindowWaits.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/SecretScan.h"

using testing::ElementsAre;
using VantorLayout::WebView;

namespace {

// The content and web-service addresses of this program's hosts.conf.
const QString kContent = VantorLib::Common::getSettingsValue("contenturl");
const QString kRemote = VantorLib::Common::getSettingsValue("remoteurl");

}  // namespace

// Only "-D" lines reach the log, with every "-D" and every copy of the
// service addresses removed; what follows "-D" (a space) is kept.
TEST(web_view_test, console_lines_reach_the_log_by_the_debug_marker_only)
{
    ASSERT_FALSE(kContent.isEmpty());
    ASSERT_FALSE(kRemote.isEmpty());
    WebView view;
    const struct {
        QString message;
        QStringList logged;
    } cases[] = {
        {"-D Set dialog layout.", {" Set dialog layout."}},
        {"-Dtight", {"tight"}},
        {"-D Loaded " + kContent + "/ui/index.html, base " + kContent, {" Loaded /ui/index.html, base "}},
        {"-D PUT " + kRemote + "/users/1/x and " + kContent + "/y", {" PUT /users/1/x and /y"}},
        {"-D first -D second", {" first  second"}},
        {"note -D not first", {}},
        {"-d lower case", {}},
        {" -D after a blank", {}},
        {"syncStates testprint: {\"Idle\":\"0\"}", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        LogCapture log;
        view.webPage()->jsConsole(c.message);
        EXPECT_EQ(log.messages(), c.logged);
    }
}

// A page's console line shows every address in it as the log shows
// addresses: no user info, every query value masked, no fragment; the
// service addresses are still taken out.
TEST(web_view_test, console_lines_show_their_addresses_without_user_info_and_query_values)
{
    for (const QString secret : {"QueryTok-98765", "QueryCode-4321", "QueryT-1111", "UserPass-5150"})
        SecretScan::remember(secret);
    WebView view;
    const struct {
        QString message;
        QString logged;
    } cases[] = {
        {"-D Remote.Read, url: " + kRemote + "/files?auth=QueryTok-98765&code=QueryCode-4321&t=QueryT-1111",
         " Remote.Read, url: /files?auth=***&code=***&t=***"},
        {"-D Remote.Read, url: https://cdn.example/files?auth=QueryTok-98765&code=QueryCode-4321",
         " Remote.Read, url: https://cdn.example/files?auth=***&code=***"},
        {"-D open https://alice:UserPass-5150@cdn.example/f.zip?download#part, then close",
         " open https://cdn.example/f.zip?***, then close"},
        {"-D next: {\"href\":\"https://h.example/p?page=2&lang=de\"}",
         " next: {\"href\":\"https://h.example/p?page=***&lang=***\"}"},
        {"-D Loaded " + kContent + "/ui/index.html?lang=de.", " Loaded /ui/index.html?lang=***."},
        {"-D Loaded qrc:/resources/ui/index.html", " Loaded qrc:/resources/ui/index.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        LogCapture log;
        view.webPage()->jsConsole(c.message);
        EXPECT_EQ(log.messages(), QStringList{c.logged});
    }
}

// The page's own console: line numbers and sources are dropped, script
// errors stay out of the log, and secrets in a "-D" line are masked (the
// run's end checks that the log file holds none of them).
TEST(web_view_test, page_console_messages_are_logged_masked)
{
    const QString appKey = VantorLib::Common::getSettingsValue("apploginapikey");
    ASSERT_FALSE(appKey.isEmpty());
    SecretScan::remember("T0kenValue7");
    SecretScan::remember("S2Vsdm86c2VjcmV0");
    QTemporaryDir dir;
    const QUrl page = writePage(dir.filePath("console.html"),
                                "<html><body><script>"
                                "console.log('-D loading ' + '" + kContent.toUtf8() + "' + '/ui/ftu?token=T0kenValue7');"
                                "console.log('not for the log');"
                                "console.log('-D header Basic S2Vsdm86c2VjcmV0');"
                                "console.log('-D key " + appKey.toUtf8() + " sent');"
                                "undefinedFunction();"
                                "</script></body></html>");
    WebView view;
    LogCapture log;
    ASSERT_TRUE(loadAndWait(&view, page));
    QStringList console = log.messages().filter(QRegularExpression("^ "));
    EXPECT_THAT(console, ElementsAre(" loading /ui/ftu?token=***", " header Basic ***", " key *** sent"));
}

// A page's line cannot forge log lines either.
TEST(web_view_test, a_console_line_with_a_line_break_gives_one_log_line)
{
    WebView view;
    view.webPage()->jsConsole("-D loaded\r\n[00:00:00.000] [1] console forged");
    const QStringList lines = LogCapture::fileLinesWith("console forged");
    ASSERT_EQ(lines.size(), 1) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.first().endsWith("]  loaded\\r\\n[00:00:00.000] [1] console forged"))
        << lines.first().toStdString();
}

TEST(web_view_test, every_view_logs_the_web_engine_version_once)
{
    LogCapture log;
    {
        WebView first;
        WebView second;
    }
    EXPECT_EQ(log.messages().filter(QRegularExpression("^QtWebKit version: \\d")).size(), 2);
}

TEST(web_view_test, each_load_is_logged_with_result_duration_and_network_state)
{
    QTemporaryDir dir;
    const QUrl page = writePage(dir.filePath("plain.html"), "<html><body>plain</body></html>");
    WebView view;
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const int accessible = int(view.page()->networkAccessManager()->networkAccessible());
    QT_WARNING_POP
    const QString state = ", networkAccessible: " + QString::number(accessible);

    LogCapture log;
    ASSERT_TRUE(loadAndWait(&view, page));
    EXPECT_FALSE(loadAndWait(&view, QUrl(kContent + "/ui/none.html")));
    const QStringList loads = log.messages().filter(QRegularExpression("^status: "));
    ASSERT_EQ(loads.size(), 2);
    EXPECT_THAT(loads[0].toStdString(), testing::MatchesRegex("status: 1, elapsed: [0-9]+" + state.toStdString()));
    EXPECT_THAT(loads[1].toStdString(), testing::MatchesRegex("status: 0, elapsed: [0-9]+" + state.toStdString()));
}

TEST(web_view_test, a_window_closes_only_while_its_close_flag_is_set)
{
    WebView view;
    EXPECT_TRUE(view.closeAllowed);
    QSignalSpy closed(&view, SIGNAL(SIGNAL_close()));
    view.show();
    ASSERT_TRUE(waitUntilShown(&view));

    view.closeAllowed = false;
    EXPECT_FALSE(view.close());
    EXPECT_TRUE(view.isVisible());
    EXPECT_EQ(closed.size(), 0);

    view.closeAllowed = true;
    EXPECT_TRUE(view.close());
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(closed.size(), 1);
}
