// A login reply that names an address off this computer over plain http:
// the application sends nothing there, shows the error dialog and logs the
// refused address.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWebFrame>
#include <algorithm>

#include "DataSynchronizer.h"
#include "JsObject.h"
#include "WebView.h"
#include "WholeSyncTest.h"
#include "support/qt/LogCapture.h"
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

}  // namespace
