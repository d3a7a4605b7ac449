/*
 * Tests TrayIcon: its menu and translated texts, the icon, tooltip and first entry shown for each
 * sync state, how new texts and clicks on the icon behave, the busy animation taken from
 * OstrelMovie, and the help, log and quit entries. A fixture builds a fresh tray for each test
 * from a table in which every id is translated as "<id>!", so that each text shows the id it came
 * from. Two helpers spy on SIGNAL_synchronize and SIGNAL_showState around a single action and turn
 * what they saw into one string, so each case compares against one value.
 */
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <gmock/gmock.h>
#include <memory>

#include "Logger.h"
#include "OstrelMovie.h"
#include "TrayIcon.h"
#include "frame_images.h"
#include "support/app/UrlRecorder.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/hang_limit.hpp"

using VantorGlobals::SyncState::SyncProcessState;
using VantorLayout::TrayIcon;
using namespace VantorGlobals::SyncState;

namespace {

// The icon expected for every state that has no image of its own.
const QString kAppIcon = ":/resources/img/corvane.png";

// Every text id the tray uses, each translated as "<id>!" so that a test
// sees which id a text came from; the help address without a scheme, as
// the translation files give it.
VantorGlobals::TranslationList translations()
{
    VantorGlobals::TranslationList texts;
    for (const char* id : {"app_menu_help", "app_menu_sync", "app_menu_settings", "app_menu_support", "about_header",
                           "app_menu_showlog", "app_menu_quit", "app_menu_state_syncon", "progress_syncongoingheader",
                           "app_menu_state_tcfound", "app_menu_state_syncdone", "app_menu_state_syncerror",
                           "app_menu_state_info", "app_menu_state_idle"})
        texts.insert(id, QString(id) + "!");
    // Given without a scheme, so the help entry's address shows that helpAddress adds https.
    texts.insert("APPHELPURL", "support.kelvo.example/corvane");
    return texts;
}

class TrayIconTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Called before any spy is made on SIGNAL_showState, whose argument is a SyncProcessState
        // that QSignalSpy has to store in a QVariant.
        VantorGlobals::registerMetaTypes();
        tray = std::make_unique<TrayIcon>(translations(), &parent);
    }

    // What choosing the first menu entry does: "synchronize", or the state shown.
    QString syncEntryOutcome()
    {
        // Both spies are made fresh for each call, so they count only what this one trigger emits.
        QSignalSpy synchronize(tray.get(), SIGNAL(SIGNAL_synchronize()));
        QSignalSpy showState(tray.get(), SIGNAL(SIGNAL_showState(VantorGlobals::SyncState::SyncProcessState)));
        tray->syncAction()->trigger();
        return outcome(synchronize, showState);
    }

    QString activationOutcome(QSystemTrayIcon::ActivationReason reason)
    {
        QSignalSpy synchronize(tray.get(), SIGNAL(SIGNAL_synchronize()));
        QSignalSpy showState(tray.get(), SIGNAL(SIGNAL_showState(VantorGlobals::SyncState::SyncProcessState)));
        // The signal is emitted by hand, as the system would emit it on a click, so no real tray
        // area is needed.
        emit tray->activated(reason);
        return outcome(synchronize, showState);
    }

    // Example: one synchronize gives "synchronize x1"; one showState for SyncOn gives "showState
    // 4"; nothing at all gives "", the outcome expected for clicks that must do nothing.
    static QString outcome(const QSignalSpy& synchronize, const QSignalSpy& showState)
    {
        QStringList what;
        if (!synchronize.isEmpty())
            what << QString("synchronize x%1").arg(synchronize.size());
        for (const QList<QVariant>& arguments : showState)
            what << QString("showState %1").arg(int(arguments.at(0).value<SyncProcessState>()));
        return what.join(", ");
    }

    // Declared before tray, so it is destroyed after it, since members go in reverse order: the
    // tray goes while its parent still exists.
    QWidget parent;
    std::unique_ptr<TrayIcon> tray;
};

}  // namespace

TEST_F(TrayIconTest, menu_holds_its_entries_in_order_with_translated_texts)
{
    QMenu* menu = tray->contextMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> entries = menu->actions();
    // Five entries: sync, settings, the help submenu, a separator and quit.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0], tray->syncAction());
    EXPECT_EQ(entries[1], tray->settingsAction());
    EXPECT_EQ(entries[2]->menu(), tray->helpMenu());
    EXPECT_TRUE(entries[3]->isSeparator());
    EXPECT_EQ(entries[4], tray->quitAction());
    EXPECT_THAT(tray->helpMenu()->actions(),
                testing::ElementsAre(tray->helpAction(), tray->showLogAction(), tray->aboutAction()));

    EXPECT_EQ(tray->helpMenu()->title(), "app_menu_help!");
    EXPECT_EQ(tray->syncAction()->text(), "app_menu_sync!");
    EXPECT_EQ(tray->settingsAction()->text(), "app_menu_settings!");
    EXPECT_EQ(tray->helpAction()->text(), "app_menu_support!");
    EXPECT_EQ(tray->showLogAction()->text(), "app_menu_showlog!");
    EXPECT_EQ(tray->aboutAction()->text(), "about_header!");
    EXPECT_EQ(tray->quitAction()->text(), "app_menu_quit!");
    // Before any state has been set, the tooltip is expected to be the idle text.
    EXPECT_EQ(tray->toolTip(), "app_menu_state_idle!");
    EXPECT_TRUE(showsImage(tray->icon(), kAppIcon));
    EXPECT_TRUE(tray->isVisible());

    // The settings and about entries are expected to emit their own signal once each and nothing
    // more.
    QSignalSpy settings(tray.get(), SIGNAL(SIGNAL_showSettings()));
    QSignalSpy about(tray.get(), SIGNAL(SIGNAL_showAboutDialog()));
    tray->settingsAction()->trigger();
    tray->aboutAction()->trigger();
    EXPECT_EQ(settings.size(), 1);
    EXPECT_EQ(about.size(), 1);
}

// Icon, tooltip, the first entry's text and what choosing it does, per state.
TEST_F(TrayIconTest, each_state_shows_its_icon_tooltip_and_sync_entry)
{
    const QString busy = "progress_syncongoingheader!";
    const QString sync = "app_menu_sync!";
    const QString none;  // the busy state's icon comes from the animation
    // animated means the busy animation is expected to be running; showsState means choosing the
    // first entry shows that state rather than synchronizing.
    const struct {
        SyncProcessState state;
        QString icon;
        QString tooltip;
        QString entry;
        bool animated;
        bool showsState;
    } cases[] = {
        {Idle, kAppIcon, "app_menu_state_idle!", sync, false, false},
        {Loading, kAppIcon, "app_menu_state_syncon!", busy, false, false},
        {TCFound, kAppIcon, "app_menu_state_tcfound!", sync, false, false},
        {TCIdling, kAppIcon, "app_menu_state_idle!", sync, false, false},
        {SyncOn, none, "app_menu_state_syncon!", busy, true, true},
        {SyncDone, ":/resources/img/state_syncok_32.png", "app_menu_state_syncdone!", sync, false, true},
        {SyncError, ":/resources/img/state_syncerror_32.png", "app_menu_state_syncerror!", sync, false, true},
        {SyncInfo, ":/resources/img/state_syncinfo_32.png", "app_menu_state_info!", sync, false, true},
        {FwUpdateOnGoing, none, "app_menu_state_syncon!", busy, true, true},
        {FwUpdateDone, ":/resources/img/state_syncok_32.png", "app_menu_state_syncdone!", sync, false, true},
        {FwUpdateError, ":/resources/img/state_syncerror_32.png", "app_menu_state_syncerror!", sync, false, true},
        {SystemBusy, kAppIcon, "app_menu_state_idle!", sync, false, false},
        {TCBusy, kAppIcon, "app_menu_state_idle!", sync, false, false},
        {WaitForIdling, kAppIcon, "app_menu_state_idle!", sync, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.state));
        tray->setIconState(c.state);
        EXPECT_EQ(tray->iconState(), c.state);
        EXPECT_EQ(tray->toolTip(), c.tooltip);
        EXPECT_EQ(tray->syncAction()->text(), c.entry);
        // An empty icon name marks the animated states: right after the state is set, no 32 pixel
        // pixmap is expected until the animation's first tick supplies a frame.
        if (c.icon.isEmpty())
            EXPECT_TRUE(tray->icon().pixmap(32).isNull());
        else
            EXPECT_TRUE(showsImage(tray->icon(), c.icon));
        EXPECT_EQ(tray->busyAnimation()->isRunning(), c.animated);
        // For SyncOn, for example, the expected outcome is "showState 4"; for Idle it is
        // "synchronize x1".
        EXPECT_EQ(syncEntryOutcome(), c.showsState ? QString("showState %1").arg(int(c.state)) : "synchronize x1");
    }
}

// New texts keep the state's tooltip and entry; a placeholder is filled
// from the table and a missing text is empty.
TEST_F(TrayIconTest, new_texts_follow_the_state_shown)
{
    // The state is set first, so the new texts have to be applied again to the state already
    // shown.
    tray->setIconState(SyncOn);
    VantorGlobals::TranslationList texts;
    texts.insert("APPNAME", "Corvane");
    // The table's own APPNAME value fills the "[APPNAME]" placeholder, which gives "Corvane is
    // syncing".
    texts.insert("app_menu_state_syncon", "[APPNAME] is syncing");
    tray->SLOT_setTexts(texts);
    EXPECT_EQ(tray->toolTip(), "Corvane is syncing");
    // The busy entry text and the quit text have no id in the new table, so they come out empty
    // and the old "!" texts are not kept.
    EXPECT_EQ(tray->syncAction()->text(), "");
    EXPECT_EQ(tray->quitAction()->text(), "");
    tray->setIconState(Idle);
    // Idle's tooltip id is missing from the new table as well: the new table takes the place of
    // the old one and is not merged into it.
    EXPECT_EQ(tray->toolTip(), "");
}

TEST_F(TrayIconTest, only_double_and_middle_clicks_act_like_the_sync_entry)
{
    // Double and middle clicks are expected to follow the state, as the first entry does:
    // synchronize for Idle and TCBusy, showState for SyncOn (4) and SyncError (6). Trigger,
    // Context and Unknown are expected to do nothing.
    const struct {
        QSystemTrayIcon::ActivationReason reason;
        SyncProcessState state;
        QString outcome;
    } cases[] = {
        {QSystemTrayIcon::DoubleClick, Idle, "synchronize x1"},
        {QSystemTrayIcon::MiddleClick, TCBusy, "synchronize x1"},
        {QSystemTrayIcon::DoubleClick, SyncOn, "showState 4"},
        {QSystemTrayIcon::MiddleClick, SyncError, "showState 6"},
        {QSystemTrayIcon::Trigger, Idle, ""},
        {QSystemTrayIcon::Context, SyncOn, ""},
        {QSystemTrayIcon::Unknown, Idle, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.reason));
        tray->setIconState(c.state);
        EXPECT_EQ(activationOutcome(c.reason), c.outcome);
    }
}

// The busy icon is the animation's frame; leaving the state stops it, and
// coming back goes on from the frame where it stopped.
TEST_F(TrayIconTest, busy_icon_plays_the_animation_and_resumes_after_a_pause)
{
    // One movie serves both busy states; the spy stays on it for the whole test.
    const OstrelMovie* movie = tray->busyAnimation();
    QSignalSpy frames(movie, SIGNAL(SIGNAL_frameChanged(int)));
    tray->setIconState(SyncOn);
    ASSERT_TRUE(frames.wait(test_limits::kHangLimitMs));
    // The first tick after starting gives frame 1, and the tray's icon is expected to be that
    // frame.
    EXPECT_EQ(frames.last().at(0).toInt(), 1);
    EXPECT_TRUE(showsImage(tray->icon(), syncFrame(1)));

    tray->setIconState(SyncDone);
    EXPECT_FALSE(movie->isRunning());
    EXPECT_TRUE(showsImage(tray->icon(), ":/resources/img/state_syncok_32.png"));

    // A different busy state that uses the same movie: its next tick is expected to be 2, going on
    // from 1 and not starting over at 0.
    tray->setIconState(FwUpdateOnGoing);
    ASSERT_TRUE(frames.wait(test_limits::kHangLimitMs));
    EXPECT_EQ(frames.last().at(0).toInt(), 2);
    EXPECT_TRUE(showsImage(tray->icon(), syncFrame(2)));
    tray->setIconState(Idle);
    EXPECT_FALSE(movie->isRunning());
}

TEST(tray_icon_help_address_test, https_is_added_only_to_an_address_without_scheme)
{
    const struct {
        QString text;
        QString address;
    } cases[] = {
        {"support.kelvo.example/corvane", "https://support.kelvo.example/corvane"},
        {"support.kelvo.example:8443/help", "https://support.kelvo.example:8443/help"},
        {"support.kelvo.example/r?to=http://x.example/", "https://support.kelvo.example/r?to=http://x.example/"},
        {"https://support.kelvo.example/corvane", "https://support.kelvo.example/corvane"},
        {"http://support.kelvo.example/corvane", "http://support.kelvo.example/corvane"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrayIcon::helpAddress(c.text).toString(), c.address) << c.text.toStdString();
}

TEST_F(TrayIconTest, help_and_log_entries_open_the_help_address_and_the_log_file)
{
    UrlRecorder recorder;
    // Both entries are triggered before waiting, and the two addresses are expected in trigger
    // order: help first, then the log file.
    tray->helpAction()->trigger();
    tray->showLogAction()->trigger();
    ASSERT_TRUE(recorder.wait(2));
    const QString logFile = VantorLib::Logger::instance()->getCurrentFile();
    EXPECT_THAT(recorder.urls(), testing::ElementsAre(QUrl("https://support.kelvo.example/corvane"),
                                                      QUrl::fromLocalFile(logFile)));
    EXPECT_TRUE(recorder.urls().last().toString().startsWith("file:///" + logFile.mid(1)));
}

TEST_F(TrayIconTest, a_help_address_that_cannot_be_opened_is_logged)
{
    LogCapture log;
    UrlRecorder recorder;
    VantorGlobals::TranslationList texts = translations();
    // With APPHELPURL gone, the help text is empty, which gives an empty address, as the last case
    // of the help address test shows.
    texts.remove("APPHELPURL");
    tray->SLOT_setTexts(texts);
    tray->helpAction()->trigger();
    EXPECT_TRUE(recorder.urls().isEmpty());
    // The message is expected to be the prefix alone, with nothing after it, because the address
    // is empty.
    EXPECT_THAT(log.messages(), testing::Contains(QString("Unable to open help address: ")));
}

TEST_F(TrayIconTest, quit_entry_ends_the_event_loop)
{
    // Queued with no delay, so the trigger runs once exec() has started the loop. The timer ends
    // the loop with 99 if quit never does, so a hang fails the test instead of blocking it, and
    // only a quit that ends the loop with 0 passes.
    QTimer::singleShot(0, tray->quitAction(), &QAction::trigger);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    limit.start(test_limits::kHangLimitMs);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}
