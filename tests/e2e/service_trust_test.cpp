// A login reply that names an address off this computer over plain http:
// the application sends nothing there, shows the error dialog and logs the
// refused address.
#include <QWebFrame>

#include "DataSynchronizer.h"
#include "JsObject.h"
#include "WebView.h"
#include "WholeSyncTest.h"
#include "support/qt/LogCapture.h"
#include "support/web/OffLoopbackListener.h"

namespace {

using namespace VantorGlobals::SyncState;

class ServiceTrust : public WholeSyncTest {};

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
    EXPECT_FALSE(screenshot(QStringLiteral("refused-address")).isEmpty());

    QWebFrame* page = window->pageBridge()->webView()->page()->mainFrame();
    EXPECT_EQ(page->evaluateJavaScript("$('#pageInstrText').is(':visible')").toBool(), true);
    EXPECT_EQ(page->evaluateJavaScript("$('#pageInstrText').attr('textid') || $('#pageInstrText [textid]').first().attr('textid')").toString(), "progress_info_syncproblems");
    EXPECT_EQ(log.messages().filter("The login reply's baseUrl is not an https address, refused: " + userAddress).size(),
              1)
        << log.messages().join("\n").toStdString();
    EXPECT_EQ(listener.connections(), 0);
    EXPECT_TRUE(standins.uploads().isEmpty());
}

}  // namespace
