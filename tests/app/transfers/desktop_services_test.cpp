#include <QClipboard>
#include <QDir>
#include <QPointer>
#include <QGuiApplication>
#include <QSignalSpy>

#include "BridgeFixture.h"
#include "Common.h"
#include "WebView.h"
#include "support/app/UrlRecorder.h"
#include "support/qt/QtPrinters.h"

using VantorLib::Common;
using namespace VantorGlobals::SyncState;

namespace {

const char kStateChanged[] = "2SIGNAL_syncProcessStateChanged(qulonglong,VantorGlobals::SyncState::SyncProcessState)";

}  // namespace

class DesktopServicesTest : public BridgeFixture {};

// Closing while the device syncs ends the sync as done but not successful,
// in that order, then the view goes; its going quits the window. In any
// other state closing sends no state and no stop.
TEST_F(DesktopServicesTest, closing_ends_a_running_sync_before_the_window_goes)
{
    for (const int state : {int(SyncOn), int(SyncError)}) {
        SCOPED_TRACE(state);
        SetUp();
        bridge->SLOT_changeSyncState(state);
        QStringList order;
        QObject::connect(bridge.get(), &JsObject::SIGNAL_syncProcessStateChanged,
                         [&](qulonglong id, SyncProcessState s) { order << QString("state %1 %2").arg(id).arg(s); });
        QObject::connect(bridge.get(), &JsObject::SIGNAL_stopSync,
                         [&](bool success) { order << QString("stop %1").arg(success); });
        QObject::connect(bridge.get(), &JsObject::SIGNAL_quit, [&] { order << "quit"; });
        QPointer<VantorLayout::WebView> view = bridge->webView();
        QSignalSpy viewGone(view.data(), SIGNAL(destroyed()));
        bridge->SLOT_close();
        EXPECT_FALSE(view->isVisible());
        EXPECT_EQ(order.filter("quit").size(), 0);
        ASSERT_TRUE(viewGone.wait(5000));
        const QStringList expected = state == SyncOn ? QStringList{"state 0 5", "stop 0", "quit"} : QStringList{"quit"};
        EXPECT_EQ(order, expected);
        EXPECT_EQ(bridge->webView(), nullptr);
    }
}

// A page that quits while its view stands takes the view with it, once.
TEST_F(DesktopServicesTest, quitting_takes_the_view_along_and_quits_once)
{
    QSignalSpy quits(bridge.get(), SIGNAL(SIGNAL_quit()));
    QSignalSpy viewGone(bridge->webView(), SIGNAL(destroyed()));
    bridge->SLOT_quit();
    EXPECT_EQ(bridge->webView(), nullptr);
    ASSERT_TRUE(viewGone.wait(5000));
    EXPECT_EQ(quits.count(), 1);
}

// A number that is no sync state is not passed on.
TEST_F(DesktopServicesTest, a_sync_state_is_passed_on_only_when_it_changes)
{
    QSignalSpy states(bridge.get(), kStateChanged);
    for (const int state : {4, 4, 7, 99, -1, 0, 0, 13})
        bridge->SLOT_changeSyncState(state);
    QList<int> passed;
    for (const QVariantList& args : states) {
        EXPECT_EQ(args.at(0).toULongLong(), 0u);
        passed << args.at(1).value<SyncProcessState>();
    }
    EXPECT_EQ(passed, (QList<int>{4, 7, 0, 13}));
}

// The first completed sync is remembered; only "closeaftersync" exactly
// "true" (read when the window opens) closes the window then.
TEST_F(DesktopServicesTest, a_ready_sync_closes_the_window_only_for_closeaftersync_true)
{
    for (const char* setting : {"true", "True"}) {
        SCOPED_TRACE(setting);
        Common::setSettingsValue("closeaftersync", setting);
        Common::setSettingsValue("secondtimeuse", "");
        SetUp();
        bridge->webView()->show();
        bridge->SLOT_syncIsReady();
        EXPECT_EQ(Common::getSettingsValue("secondtimeuse"), "1");
        EXPECT_EQ(bridge->webView()->isVisible(), QString(setting) != "true");
    }
    Common::setSettingsValue("closeaftersync", "false");
}

// Only web and mail addresses reach the desktop's opener.
TEST_F(DesktopServicesTest, only_http_https_and_mailto_links_are_opened)
{
    UrlRecorder recorder({"file", "http", "https", "mailto", "ftp", "smb", "javascript", "vantor"});
    const struct {
        const char* link;
        bool opened;
    } links[] = {
        {"https://example.com/help?lang=fi", true},
        {"HTTP://example.com/", true},
        {"mailto:support@example.com", true},
        {"file:///etc/passwd", false},
        {"ftp://example.com/fw.zip", false},
        {"smb://server/share", false},
        {"javascript:alert(1)", false},
        {"vantor://run", false},
        {"/usr/bin/xterm", false},
        {"http://", false},
        {"", false},
    };
    int expectedCount = 0;
    for (const auto& row : links) {
        SCOPED_TRACE(row.link);
        EXPECT_EQ(bridge->SLOT_openExternalLink(row.link), row.opened);
        expectedCount += row.opened ? 1 : 0;
        EXPECT_EQ(recorder.urls().size(), expectedCount);
    }
}

// The small services: the device not to sync by itself, the system's
// names, the clipboard, the settings (hidden keys stay hidden) and the
// quick dialog with the window's dialog state.
TEST_F(DesktopServicesTest, the_small_services_answer_the_page)
{
    bridge->SLOT_dontAutosyncDevice("0000ABCD");
    EXPECT_EQ(bridge->SLOT_dontAutosyncDevice(), "0000ABCD");
    bridge->SLOT_dontAutosyncDevice("");
    EXPECT_EQ(bridge->SLOT_dontAutosyncDevice(), "");

    EXPECT_EQ(bridge->SLOT_getOSname(), "mac");
    // Not a macOS version: the pages take their default fonts with the built-in header face.
    EXPECT_EQ(bridge->SLOT_getOSVersion(), "linux");

    bridge->SLOT_copyToClipboard("https://example.com/first-use");
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), "https://example.com/first-use");

    bridge->SLOT_saveAppSetting("openwebaftersync", "false");
    EXPECT_EQ(bridge->SLOT_loadAppSetting("openwebaftersync"), "false");
    EXPECT_EQ(bridge->SLOT_loadAppSetting("remoteurl"), "http://127.0.0.1:18531/v2");
    EXPECT_EQ(bridge->SLOT_loadAppSetting("apploginapikey"), "");

    EXPECT_FALSE(bridge->SLOT_getLogFilePath().isEmpty());

    QSignalSpy dialogs(bridge.get(), SIGNAL(SIGNAL_showQuickDialog(VantorGlobals::SyncState::DialogState,
                                                                    VantorGlobals::SyncState::DialogType,QString,QString)));
    bridge->setDialogState(DeviceListDialog);
    bridge->SLOT_showQuickDialog(QuickHelpDialog, "<p>help</p>", "changeLayout(1);");
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.first().at(0).value<DialogState>(), DeviceListDialog);
    EXPECT_EQ(dialogs.first().at(1).value<DialogType>(), QuickHelpDialog);
    EXPECT_EQ(dialogs.first().at(2).toString(), "<p>help</p>");
    EXPECT_EQ(dialogs.first().at(3).toString(), "changeLayout(1);");

    QSignalSpy configs(bridge.get(), SIGNAL(SIGNAL_initConfigs()));
    bridge->SLOT_initConfigs();
    EXPECT_EQ(configs.count(), 1);
}

// Starting at login goes through the desktop's autostart entry under the
// application's display name.
TEST_F(DesktopServicesTest, start_at_login_is_switched_by_the_autostart_entry)
{
    Common::setSettingsValue("app_name", "Corvane");
    bridge->SLOT_setApplicationToStartAtLogin(true);
    const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart";
    EXPECT_FALSE(QDir(folder).entryList(QDir::Files).isEmpty()) << folder.toStdString();
    bridge->SLOT_setApplicationToStartAtLogin(false);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}
