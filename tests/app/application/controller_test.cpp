#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QSystemTrayIcon>

#include "AutostartEntry.h"
#include "Common.h"
#include "DataSynchronizer.h"
#include "JsObject.h"
#include "Logger.h"
#include "Startup.h"
#include "TrayIcon.h"
#include "LanguageFile.h"
#include "WebView.h"
#include "controller_fixture.h"
#include "support/qt/QtMatchers.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/QueuedSignalSpy.h"
#include "support/thread_count.hpp"

using testing::Contains;
using testing::ElementsAre;
using testing::Not;
using VantorLib::Common;

namespace {

const QString kNoTrayLine = QStringLiteral("This desktop shows no tray icons, so Corvane's icon and menu are hidden. "
                                           "Closing its window quits Corvane; start Corvane again to open it, or add a tray "
                                           "to the desktop (for GNOME, the AppIndicator extension).");

QString builtIn(const QString& code)
{
    return QStringLiteral(":/resources/tr/translations_%0.json").arg(code);
}

// The words of the sync window's title in English, today's and earlier
// ones: none of them stands in another language's title.
const QStringList kEnglishTitleWords = {"closing", "window", "quits", "close", "waits", "your",
                                        "device",  "start",  "again", "reopen"};

QString titleOf(DataSynchronizer* window)
{
    return window->pageBridge()->webView()->windowTitle();
}

// Whether closing the last window quits the application, as the controller
// sets it from the desktop's tray; put back at the end of the scope.
class QuitOnLastWindowClosed {
public:
    explicit QuitOnLastWindowClosed(bool quits) : _before(QGuiApplication::quitOnLastWindowClosed())
    {
        QGuiApplication::setQuitOnLastWindowClosed(quits);
    }
    ~QuitOnLastWindowClosed() { QGuiApplication::setQuitOnLastWindowClosed(_before); }

private:
    const bool _before;
};

// Whether signal was connected to slot: the connection is taken down to find out.
bool wasConnected(QObject* sender, const char* signal, QObject* receiver, const char* slot)
{
    return QObject::disconnect(sender, signal, receiver, slot);
}

}  // namespace

TEST_F(ControllerTest, start_up_steps_run_in_order_and_publish_the_controller_last)
{
    store("language", "de");
    start();
    EXPECT_FALSE(_publishedDuringStart);
    EXPECT_EQ(VantorClientMain::getInstance(), controller());
    EXPECT_EQ(stored("qxversion"), "3.0.0.1337");

    QStringList steps = messages();
    steps.removeAll(kNoTrayLine);
    EXPECT_THAT(steps, ElementsAre("Application version: 3.0.0.1337", "Application version: 3.0.0.1337",
                                   "Build: Distribution", QStartsWith("Libkelvo2 version: "), "Set no proxy.",
                                   "Set application proxy:  and port: 0", "Lang code: de",
                                   "Language file found: :/resources/tr/translations_de.json, code: de",
                                   "*** Second time use detected ***"));
    // The provider is made with the controller as parent and the home folder as offline root.
    ASSERT_NE(provider(), nullptr);
    EXPECT_EQ(provider()->parent(), controller());
    EXPECT_EQ(provider()->offlineRoot(), QDir(QDir::homePath()).absolutePath());
}

TEST_F(ControllerTest, stored_language_picks_the_translation_file_and_stores_the_code_used)
{
    struct Case {
        const char* stored;
        const char* used;
        bool found;
    };
    const Case cases[] = {
        {"nb", "no", true},     {"nb_NO", "no", true}, {"zh-Hans", "zh_CN", true}, {"de_AT", "de", true},
        {"en_US", "en", true},  {"fi", "fi", true},    {"xx", "en", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        store("language", c.stored);
        start();
        EXPECT_EQ(stored("language"), c.used);
        EXPECT_EQ(controller()->translations(), Common::parseJSONFile(builtIn(c.used)));
        const QString found = QStringLiteral("Language file found: %0, code: %1").arg(builtIn(c.used), c.used);
        EXPECT_THAT(messages(), Contains(found));
        const QString notFound = QStringLiteral("Language file not found: resources/tr/translations_%0.json, code: %0 "
                                                "using language en")
                                     .arg(QString(c.stored));
        EXPECT_EQ(messages().contains(notFound), !c.found);
        stop();
    }
}

// A stored text that is no language code never reaches a file name: the
// system's language is taken as if nothing were stored.
TEST_F(ControllerTest, stored_language_that_is_no_language_code_is_ignored)
{
    const char* const codes[] = {"../../../../etc/passwd", "de';alert(1);'", "x9", "deutschland_DE", "de_AT.json"};
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        store("language", code);
        start();
        const QStringList langLines = messagesStartingWith("Lang");
        ASSERT_FALSE(langLines.isEmpty());
        for (const QString& line : langLines)
            EXPECT_THAT(line, Not(QHasSubstr(code)));
        EXPECT_NE(stored("language"), code);
        EXPECT_FALSE(LanguageFile::acceptedCode(stored("language")).isEmpty());
        EXPECT_FALSE(controller()->translations().isEmpty());
        stop();
    }
}

TEST_F(ControllerTest, system_language_is_consulted_only_while_none_is_stored)
{
    start();
    const QString settled = stored("language");
    EXPECT_FALSE(settled.isEmpty());
    EXPECT_EQ(controller()->translations(), Common::parseJSONFile(builtIn(settled)));
    stop();

    store("language", "fi");
    start();
    EXPECT_EQ(stored("language"), "fi");
    EXPECT_THAT(messages(), Contains("Lang code: fi"));
}

TEST_F(ControllerTest, application_name_comes_from_the_translations_only_while_empty)
{
    store("language", "en");
    start();
    VantorGlobals::TranslationList english = Common::parseJSONFile(builtIn("en"));
    EXPECT_EQ(stored("app_name"), Common::getText(english, "app_name"));
    EXPECT_THAT(stored("app_name"), Not(QHasSubstr("[")));
    stop();

    store("app_name", "My sync");
    start();
    EXPECT_EQ(stored("app_name"), "My sync");
}

TEST_F(ControllerTest, first_start_turns_start_at_login_on_and_later_starts_only_log)
{
    QFile::remove(VantorLib::AutostartEntry::filePath());
    start();
    EXPECT_THAT(messages(), Contains("*** Second time use detected ***"));
    EXPECT_FALSE(QFile::exists(VantorLib::AutostartEntry::filePath()));
    stop();

    forget("secondtimeuse");
    start();
    EXPECT_THAT(messages(), Contains("*** First time use detected ***"));
    EXPECT_TRUE(QFile::exists(VantorLib::AutostartEntry::filePath()));
    // The page marks the second use once a sync has been set up; the start never does.
    EXPECT_EQ(stored("secondtimeuse"), "");
}

// Until a first sync, every start is a first use; once the user has turned
// start at login off in the settings page, a first use leaves it off.
TEST_F(ControllerTest, the_users_choice_of_start_at_login_survives_a_first_use_restart)
{
    forget("secondtimeuse");
    forget("startwithos");
    start();
    ASSERT_TRUE(QFile::exists(VantorLib::AutostartEntry::filePath()));
    DataSynchronizer* window = controller()->syncWindows().value(0);
    ASSERT_NE(window, nullptr);
    window->pageBridge()->SLOT_saveAppSetting("startwithos", "false");
    window->pageBridge()->SLOT_setApplicationToStartAtLogin(false);
    ASSERT_FALSE(QFile::exists(VantorLib::AutostartEntry::filePath()));
    stop();

    start();
    EXPECT_THAT(messages(), Contains("*** First time use detected ***"));
    EXPECT_FALSE(QFile::exists(VantorLib::AutostartEntry::filePath()));
    EXPECT_EQ(stored("startwithos"), "false");
    forget("startwithos");
}

TEST_F(ControllerTest, provider_and_tray_icon_are_wired_and_the_icon_shown)
{
    start();
    const char* const providerConnections[][2] = {
        {SIGNAL(SIGNAL_TCAppeared(VantorLib::TCData)), SLOT(SLOT_tcAppeared(VantorLib::TCData))},
        {SIGNAL(SIGNAL_TCIdling(VantorLib::TCData)), SLOT(SLOT_tcIdling(VantorLib::TCData))},
        {SIGNAL(SIGNAL_TCDisappeared(VantorLib::TCData)), SLOT(SLOT_tcDisappeared(VantorLib::TCData))},
        {SIGNAL(SIGNAL_Announce_Dorvik()), SLOT(SLOT_Announce_Dorvik())},
        {SIGNAL(SIGNAL_TCBatteryStatus(VantorLib::TCData,int)), SLOT(SLOT_tcBatteryStatus(VantorLib::TCData,int))}};
    for (const auto& c : providerConnections)
        EXPECT_TRUE(wasConnected(provider(), c[0], controller(), c[1])) << c[0];
    const char* const trayConnections[][2] = {
        {SIGNAL(SIGNAL_synchronize()), SLOT(SLOT_synchronize())},
        {SIGNAL(SIGNAL_showAboutDialog()), SLOT(SLOT_showAboutDialog())},
        {SIGNAL(SIGNAL_showSettings()), SLOT(SLOT_showSettings())},
        {SIGNAL(SIGNAL_showState(VantorGlobals::SyncState::SyncProcessState)),
         SLOT(SLOT_showLastSyncState(VantorGlobals::SyncState::SyncProcessState))}};
    for (const auto& c : trayConnections)
        EXPECT_TRUE(wasConnected(controller()->trayIcon(), c[0], controller(), c[1])) << c[0];
    EXPECT_TRUE(controller()->trayIcon()->isVisible());
    EXPECT_THAT(messagesStartingWith(" ERROR: "), testing::IsEmpty());
    EXPECT_THAT(messages(), Not(Contains("Could not make all tray icon connections.")));
    // Without a tray on the desktop the user is told once how to reach the window.
    EXPECT_EQ(messages().count(kNoTrayLine), QSystemTrayIcon::isSystemTrayAvailable() ? 0 : 1);
}

TEST_F(ControllerTest, provider_without_the_signals_logs_one_line_and_start_up_goes_on)
{
    LogCapture log;
    VantorClientMain controller(nullptr, [](QObject* parent, const QString&) { return new QObject(parent); });
    EXPECT_EQ(log.messages().filter(" ERROR: ").size(), 1);
    EXPECT_THAT(log.messages(), Contains(QStartsWith(" ERROR: Could not make all connection provider connections")));
    EXPECT_NE(controller.trayIcon(), nullptr);
    EXPECT_THAT(log.messages(), Contains("*** Second time use detected ***"));
    EXPECT_EQ(VantorClientMain::getInstance(), &controller);
}

// Windows, then the provider, then the tray icon; the log's footer is its last
// line, and no thread of the application is left.
TEST_F(ControllerTest, shut_down_deletes_provider_then_tray_icon_and_ends_the_log_with_its_footer)
{
    // The script engine that reads translation files keeps a thread of its
    // own for the life of the process: start it before counting.
    Common::parseJSONFile(builtIn("en"));
    const std::size_t threadsBefore = thread_count();
    start();
    const QString logFile = VantorLib::Logger::instance()->getCurrentFile();
    ASSERT_FALSE(endsWithFooter(logFile));
    QStringList order;
    QObject::connect(provider(), &QObject::destroyed,
                     [&] { order << (endsWithFooter(logFile) ? "provider after footer" : "provider"); });
    QObject::connect(controller()->trayIcon(), &QObject::destroyed,
                     [&] { order << (endsWithFooter(logFile) ? "tray icon after footer" : "tray icon"); });
    stop();
    EXPECT_THAT(order, ElementsAre("provider", "tray icon"));
    EXPECT_TRUE(endsWithFooter(logFile));
    EXPECT_EQ(VantorClientMain::getInstance(), nullptr);
    EXPECT_TRUE(wait_for_thread_count(threadsBefore));
}

TEST_F(ControllerTest, configuration_change_from_a_page_applies_proxy_and_language_again)
{
    store("language", "en");
    start();
    store("language", "fi");
    ASSERT_TRUE(QMetaObject::invokeMethod(controller(), "SLOT_configChangedFromOutside"));
    EXPECT_EQ(controller()->translations(), Common::parseJSONFile(builtIn("fi")));
    EXPECT_EQ(messages().count("Set no proxy."), 2);
}

// Without a tray host closing the last window quits Corvane, while the
// page's Close only hides the window: the sync window's title tells the two
// apart in the user's language, from the start and after the settings page
// switched the language, in windows open then and made later.
TEST_F(ControllerTest, without_a_tray_the_sync_window_title_tells_the_closes_apart_in_the_users_language)
{
    QuitOnLastWindowClosed noTray(true);
    store("language", "ja");
    start();
    DataSynchronizer* first = controller()->createDataSync(0);
    ASSERT_NE(first, nullptr);
    const QString atStart = titleOf(first);
    store("language", "de");
    ASSERT_TRUE(QMetaObject::invokeMethod(controller(), "SLOT_configChangedFromOutside"));
    DataSynchronizer* later = controller()->createDataSync(1);
    ASSERT_NE(later, nullptr);

    const VantorGlobals::TranslationList japanese = Common::parseJSONFile(builtIn("ja"));
    const VantorGlobals::TranslationList german = Common::parseJSONFile(builtIn("de"));
    ASSERT_FALSE(japanese.value("app_title_notray").isEmpty());
    ASSERT_FALSE(german.value("app_title_notray").isEmpty());
    EXPECT_EQ(atStart, QStringLiteral("Kelvo Corvane \u2014 ") + japanese.value("app_title_notray"));
    EXPECT_EQ(titleOf(first), QStringLiteral("Kelvo Corvane \u2014 ") + german.value("app_title_notray"));
    EXPECT_EQ(titleOf(later), titleOf(first));
    for (const QString& title : {atStart, titleOf(first)})
        for (const QString& word : kEnglishTitleWords)
            EXPECT_FALSE(title.contains(word, Qt::CaseInsensitive)) << title.toStdString() << ": " << word.toStdString();
}

// With a tray host closing the windows leaves Corvane in the tray: the
// title is the application's name, in every language.
TEST_F(ControllerTest, with_a_tray_the_sync_window_title_is_the_application_name)
{
    store("language", "ja");
    start();
    QuitOnLastWindowClosed tray(false);
    DataSynchronizer* window = controller()->createDataSync(0);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(titleOf(window), "Kelvo Corvane");
    store("language", "de");
    ASSERT_TRUE(QMetaObject::invokeMethod(controller(), "SLOT_configChangedFromOutside"));
    EXPECT_EQ(titleOf(window), "Kelvo Corvane");
}

// Every language's title names the page's Close by the label the page
// shows, and none is English copied.
TEST(window_title_test, every_language_names_the_close_button_as_its_page_does)
{
    QuitOnLastWindowClosed noTray(true);
    const QStringList files = QDir(":/resources/tr").entryList({"translations_*.json"});
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        const QString code = LanguageFile::codeOf(file);
        VantorGlobals::TranslationList texts = Common::parseJSONFile(builtIn(code));
        ASSERT_FALSE(texts.isEmpty()) << code.toStdString();
        const QString closes = texts.value("app_title_notray");
        EXPECT_TRUE(closes.contains(texts.value("button_close"))) << code.toStdString();
        EXPECT_TRUE(VantorLayout::WebView::title(texts).endsWith(QStringLiteral(" \u2014 ") + closes))
            << code.toStdString();
        if (code == "en")
            continue;
        for (const QString& word : kEnglishTitleWords)
            EXPECT_FALSE(closes.contains(word, Qt::CaseInsensitive)) << code.toStdString() << ": " << word.toStdString();
    }
}

TEST_F(ControllerTest, dock_click_reaches_only_a_finished_controller)
{
    EXPECT_FALSE(dockClickHandler());
    start();
    EXPECT_TRUE(dockClickHandler());
    stop();
    EXPECT_FALSE(dockClickHandler());
}

// Sync states cross string-based queued connections by their full name,
// and the pages see the enumerations' keys and values in declaration order.
TEST_F(ControllerTest, sync_states_travel_by_name_and_list_their_keys_in_order)
{
    start();
    QueuedSignalSpy spy(controller()->trayIcon(), SIGNAL(SIGNAL_showState(VantorGlobals::SyncState::SyncProcessState)));
    ASSERT_TRUE(spy.isValid());
    emit controller()->trayIcon()->SIGNAL_showState(VantorGlobals::SyncState::SyncOn);
    ASSERT_TRUE(spy.wait());
    using VantorGlobals::SyncState::SyncProcessState;
    EXPECT_EQ(spy.last().value(0).value<SyncProcessState>(), VantorGlobals::SyncState::SyncOn);

    const QMetaEnum states = QMetaEnum::fromType<VantorGlobals::SyncState::SyncProcessState>();
    QStringList keys;
    for (int i = 0; i < states.keyCount(); ++i) {
        EXPECT_EQ(states.value(i), i);
        keys << states.key(i);
    }
    EXPECT_THAT(keys, ElementsAre("Idle", "Loading", "TCFound", "TCIdling", "SyncOn", "SyncDone", "SyncError",
                                  "SyncInfo", "FwUpdateOnGoing", "FwUpdateDone", "FwUpdateError", "SystemBusy",
                                  "TCBusy", "WaitForIdling"));
    const QMetaEnum dialogTypes = QMetaEnum::fromType<VantorGlobals::SyncState::DialogType>();
    EXPECT_STREQ(dialogTypes.valueToKey(1), "QuickHelpDialog");
    for (const char* name : {"VantorGlobals::SyncState::SyncProcessState", "VantorGlobals::SyncState::DialogType",
                             "VantorGlobals::SyncState::DialogState", "VantorGlobals::SyncState::ConnectionState",
                             "VantorGlobals::TranslationList"})
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
}
