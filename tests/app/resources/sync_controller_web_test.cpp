#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

#include "SyncWindow.h"
#include "support/test_paths.hpp"
#include "support/qt/QtPrinters.h"
#include "support/hang_limit.hpp"

// The sync page controller, the start page and the progress page in the real
// web engine, against the loopback stand-ins of the content server (pages,
// translations, the 24 phase scripts) and the web service (login, time,
// uploads), with a bridge double in place of the application's.

namespace {

const char* const kNow = "2013-05-07T06:38:22.273Z";
// Path of the long poll; requested(kPollPath) counts how often the page sent it.
const QString kPollPath = "/v2/login/sso/associateToApp";

QJsonObject translation(const QString& language)
{
    QFile file(":/resources/tr/translations_" + language + ".json");
    // An unreadable language file gives an empty object, so value() lookups then yield empty
    // strings.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = file.readAll();
    // Strips a leading byte-order mark before parsing; a parse error gives a null document whose
    // object() is empty.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.mid(3);
    return QJsonDocument::fromJson(text).object();
}

class SyncControllerWebTest : public ::testing::Test
{
protected:
    void startStandins(const QStringList& extra = {})
    {
        ASSERT_TRUE(_standins.start(QStringList{"--sso", "immediate", "--now", kNow} + extra))
            << _standins.error().toStdString();
        _window = std::make_unique<SyncWindow>(_standins);
    }

    void SetUp() override { startStandins(); }

    // A fresh window on the same stand-ins.
    SyncWindow& newWindow()
    {
        // The new window is constructed before the assignment releases the previous one.
        _window = std::make_unique<SyncWindow>(_standins);
        return *_window;
    }

    // The next request of the method at the path is answered with the status
    // (preflights pass).
    void fault(const QString& method, const QString& path, int status)
    {
        // The control reply echoes the armed path; checking it makes a mistyped path fail here
        // instead of letting the request pass unanswered by the fault.
        const QJsonObject armed =
            _standins.control("POST", "fault", {{"method", method}, {"path", path}, {"status", status}}).object();
        ASSERT_EQ(armed.value("armed").toString(), path);
    }

    // Paths of the requests (other than preflights) the stand-ins received
    // that begin with prefix, in order.
    QStringList requested(const QString& prefix)
    {
        QStringList paths;
        for (const QJsonValue& entry : _standins.control("GET", "requests").array()) {
            const QString path = entry.toObject().value("path").toString();
            // A prefix match: "/web/" covers every content request, while a full path also matches
            // longer paths that begin with it.
            if (!path.startsWith(prefix) || entry.toObject().value("method").toString() == "OPTIONS")
                continue;
            paths.append(path);
        }
        return paths;
    }

    QJsonArray uploads() { return _standins.control("GET", "uploads").array(); }

    // Joins the current window's console lines for failure messages; _window must be set.
    std::string log() { return _window->page.consoleLines().join("\n").toStdString(); }

    StandinProcess _standins;
    std::unique_ptr<SyncWindow> _window;
};

}  // namespace

TEST_F(SyncControllerWebTest, start_up_takes_the_device_events_and_the_translation_before_the_phase_scripts)
{
    SyncWindow& w = *_window;
    w.bridge.settings.insert("language", "de");
    // TC_BUSY stops the flow at state 12 once the phase scripts are in, a fixed point to wait for.
    w.bridge.variables.insert("tcstatus", "TC_BUSY");
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.waitForCall("SLOT_changeSyncState(12)")) << log();
    EXPECT_EQ(w.page.scriptErrors(), QStringList());

    const QStringList calls = w.bridge.calls();
    // The first three bridge calls must come in this order, and device events must be released
    // before the dialog is shown.
    EXPECT_EQ(calls.mid(0, 3),
              QStringList({"SLOT_stopWaitingAnim()", "SLOT_initSyncStatesJson()", "SLOT_releaseTCevents()"}));
    EXPECT_LT(calls.indexOf("SLOT_releaseTCevents()"), calls.indexOf("SLOT_showDialog(true)"));

    // The translation first, then the settings page and the 24 phase scripts, then the progress page.
    const QStringList content = requested("/web/");
    const int translationAt = content.indexOf("/web/tr/translations_de.json");
    // Every phase script must be requested after this translation and before the progress page.
    ASSERT_GE(translationAt, 0) << content.join(" ").toStdString();
    EXPECT_EQ(content.filter("/web/sync/").size(), 24);
    const QStringList scripts = content.filter("/web/sync/");
    // 24 requests and 24 distinct paths, so no phase script is fetched twice.
    EXPECT_EQ(QSet<QString>(scripts.begin(), scripts.end()).size(), 24);
    for (int i = 0; i < content.size(); ++i) {
        if (!content[i].startsWith("/web/sync/"))
            continue;
        EXPECT_GT(i, translationAt) << content[i].toStdString();
        // If progress.html was never requested, indexOf gives -1 and every phase script fails this
        // check.
        EXPECT_LT(i, content.indexOf("/web/ui/progress.html")) << content[i].toStdString();
    }
    EXPECT_TRUE(content.contains("/web/ui/settings.html"));

    // The German texts, whose file begins with a byte-order mark, are in use.
    EXPECT_EQ(w.js("$('#button_synchronize').text()").toString(), translation("de").value("button_synchronize").toString());
    EXPECT_EQ(w.js("$('#index_header').text()").toString(), translation("de").value("error_header").toString());

    // Device events become page events on "wspage".
    w.js("$('#wspage').on('tcOnline tcOffline', function (e, id, hex, model) {"
         "  window.seen = (window.seen || []).concat([e.type + ' ' + id + ' ' + hex + ' ' + model]); });");
    // Each signal should reach the handler above as a jQuery event with its three arguments,
    // collected in order.
    emit w.bridge.SIGNAL_tcAppeared("42", "2A", "kelvoz910");
    emit w.bridge.SIGNAL_tcDisappeared("42", "2A", "kelvoz910");
    EXPECT_EQ(w.js("window.seen.join('|')").toString(), "tcOnline 42 2A kelvoz910|tcOffline 42 2A kelvoz910");
}

// Each row: a fresh window with the device's status and user folder, read up
// to the device check (and the device list it may show).
TEST_F(SyncControllerWebTest, device_check_chooses_start_device_list_busy_or_factory_reset_by_status_and_user_folder)
{
    // states are the sync states the bridge saw, header and instruction the text ids shown,
    // buttons the comma-joined visible buttons; pagesShown is how many SLOT_showDialog(true) calls
    // to wait for, 2 in the no-device row, whose device list is a second page.
    struct Row {
        const char* name;
        QMap<QString, QString> variables;
        QList<int> states;
        const char* header;
        const char* instruction;
        const char* buttons;
        bool syncStarted;
        int pagesShown = 1;
    };
    const QList<Row> rows = {
        // Nothing was lost: the window asks for a device.
        {"no device", {{"tcdeviceid", ""}}, {0}, "devicelist_header", "", "", false, 2},
        {"ok with user folder", {{"tcstatus", "OK"}}, {4}, "progress_syncongoingheader", "", "", true},
        {"busy", {{"tcstatus", "TC_BUSY"}}, {12}, "error_header", "error_message_libtcconnbusy_2", "", false},
        {"system busy", {{"tcstatus", "SYSTEM_BUSY"}, {"tcmodel", "kelvotarn"}}, {11}, "error_header",
         "error_message_libtcconnbusy_1", "", false},
        {"waiting for idling", {{"tcstatus", "WAIT_FOR_IDLING"}, {"tcmodel", ""}}, {13}, "error_header",
         "error_message_libtcconnbusy_3", "", false},
        {"ok without user folder", {{"currentuserdir", ""}}, {12}, "error_header", "error_message_libtcconnbusy_2",
         "", false},
        // A flag that holds the letters "OK" is not the flag OK.
        {"not identified", {{"tcstatus", "GET_CHALLENGE_TOKEN_FAILED"}}, {}, "error_message_libcancel",
         "error_message_corrupteddevice", "button_yes,button_close", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncWindow& w = newWindow();
        // Only the listed variables are set; each row relies on the bridge's defaults for the
        // rest, e.g. "ok without user folder" sets only currentuserdir.
        for (auto it = row.variables.cbegin(); it != row.variables.cend(); ++it)
            w.bridge.variables.insert(it.key(), it.value());
        ASSERT_TRUE(w.open());
        // The device check runs as the progress page is shown.
        ASSERT_TRUE(w.waitForCall("SLOT_showDialog(true)", row.pagesShown)) << log();
        EXPECT_EQ(w.bridge.states(), row.states);
        EXPECT_EQ(w.textIdIn("index_header"), row.header);
        EXPECT_EQ(w.textIdIn("pageInstrText"), row.instruction);
        EXPECT_EQ(w.shownButtons(), row.buttons);
        EXPECT_EQ(w.bridge.callsOf("SLOT_startSync").size(), row.syncStarted ? 1 : 0);
        // A stop is expected only when the states are exactly {6}; no row has that, so every row
        // checks that no stop was sent.
        EXPECT_EQ(w.bridge.callsOf("SLOT_stopSync").size(), row.states == QList<int>{6} ? 1 : 0);
        EXPECT_EQ(w.page.scriptErrors(), QStringList());
    }
}

TEST_F(SyncControllerWebTest, factory_reset_prompt_resets_the_device_once_and_asks_to_unplug_it)
{
    SyncWindow& w = *_window;
    // GENERAL_ERROR leads to the factory-reset prompt, with Yes as the default action.
    w.bridge.variables.insert("tcstatus", "GENERAL_ERROR");
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.waitForCall("SLOT_showDialog(true)")) << log();
    ASSERT_EQ(w.shownButtons(), "button_yes,button_close");
    EXPECT_EQ(w.js("$('.buttonDefaultAction').attr('id')").toString(), "button_yes");

    // Two clicks in one script check that the reset is sent only once.
    w.js("$('#button_yes').click(); $('#button_yes').click();");
    // The quick dialog comes after the reset, so waiting for it also gives the reset call time to
    // arrive.
    ASSERT_TRUE(w.waitUntil([&] { return !w.bridge.callsOf("SLOT_showQuickDialog").isEmpty(); }, test_limits::kHangLimitMs)) << log();
    EXPECT_EQ(w.bridge.callsOf("SLOT_doFactoryReset"), QStringList({"SLOT_doFactoryReset(true)"}));
    const QString dialog = w.bridge.callsOf("SLOT_showQuickDialog").first();
    EXPECT_TRUE(dialog.startsWith("SLOT_showQuickDialog(0, ")) << dialog.toStdString();
    // The dialog call must end with the script that shows the ok button and changes the layout.
    EXPECT_TRUE(dialog.endsWith("App.Common.showButtons(\"ok\");changeLayout(0);)")) << dialog.toStdString();
    EXPECT_EQ(requested("/web/ui/quickhelp.html"), QStringList{"/web/ui/quickhelp.html"});
    // No sync state is reported on this path.
    EXPECT_EQ(w.bridge.states(), QList<int>());
}

TEST_F(SyncControllerWebTest, whole_sync_uploads_the_device_files_ends_done_and_enter_runs_it_again)
{
    SyncWindow& w = *_window;
    const QByteArray settings("\x08\x01\x12\x00", 4);
    const QByteArray exercise("\x0a\x03\x01\x02\xff", 5);
    const QByteArray activity("ACT\x00\x01", 5);
    // Each device file maps to an upload under user 1000: the S/ settings file to settings, the
    // dated E folder to exercises and the ACT folder to activities, as expected below.
    w.bridge.deviceFiles = {{"/U/0/S/PREFS.BPB", settings},
                            {"/U/0/20240102/E/101500/BASE.BPB", exercise},
                            {"/U/0/20240102/ACT/ASAMPL0.BPB", activity}};
    // The first run logs in with stored credentials, the second by the long poll.
    w.bridge.variables.insert("username", StandinProcess::kDefaultUser);
    w.bridge.variables.insert("password", StandinProcess::kDefaultPassword);
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.waitForCall("SLOT_stopSync(true)")) << log();
    EXPECT_EQ(w.page.scriptErrors(), QStringList());
    // Only states 4 and 5, so the run never passed through error state 6.
    EXPECT_EQ(w.bridge.states(), QList<int>({4, 5}));
    EXPECT_EQ(w.bridge.callsOf("SLOT_syncIsReady").size(), 1);
    EXPECT_EQ(w.bridge.variables.value("syncUrl"), _standins.value("remoteurl") + "/users/1000/");
    EXPECT_EQ(w.bridge.variables.value("currentmasterid"), "1000");
    EXPECT_EQ(w.bridge.variables.value("tcdbdeviceid"), "42");
    EXPECT_EQ(w.bridge.variables.value("password"), "") << "the credentials are forgotten after the sync";
    // Stored credentials give exactly one password login and no long poll.
    EXPECT_EQ(requested("/v2/login/user/associateToApp").size(), 1);
    EXPECT_EQ(requested(kPollPath).size(), 0);

    const QJsonArray sent = uploads();
    ASSERT_EQ(sent.size(), 3);
    const QMap<QString, QByteArray> expected = {{"/v2/users/1000/settings/PREFS.BPB", settings},
                                                {"/v2/users/1000/exercises/20240102/E/101500/BASE.BPB", exercise},
                                                {"/v2/users/1000/activities/20240102/ACT/ASAMPL0.BPB", activity}};
    // Every upload path must be one of the expected ones, sent as a PUT of protobuf with the
    // device file's size; the contents are not compared.
    for (const QJsonValue& upload : sent) {
        const QJsonObject u = upload.toObject();
        ASSERT_TRUE(expected.contains(u.value("path").toString())) << u.value("path").toString().toStdString();
        EXPECT_EQ(u.value("method").toString(), "PUT");
        EXPECT_EQ(u.value("content_type").toString(), "application/x-protobuf");
        EXPECT_EQ(u.value("size").toInt(), expected.value(u.value("path").toString()).size());
    }

    // The summary lists what each phase did, in the page's texts, and ends ready to go.
    const QString summary = w.js("$('#pageInstrText').text()").toString();
    for (const char* textId : {"progress_info_user", "progress_info_exercises", "progress_info_activities"}) {
        // The expected line is the English text with %0 replaced by 1, since one file of each kind
        // was synced; an id missing from the file gives an empty line, which fails.
        const QString line = translation("en").value(textId).toString().replace("%0", "1");
        EXPECT_TRUE(!line.isEmpty() && summary.contains(line)) << summary.toStdString();
    }
    EXPECT_TRUE(summary.contains(translation("en").value("progress_info_readytogo").toString()));
    EXPECT_EQ(w.textIdIn("index_header"), "progress_synccompleted");

    // Enter presses the sync button, the default action after a sync.
    EXPECT_EQ(w.js("$('.buttonDefaultAction').attr('id')").toString(), "button_synchronize");
    // Enter (key code 13) triggered on the document should run the default action button.
    w.js("$(document).trigger($.Event('keydown', { keyCode: 13 }));");
    // Waits for the second stop, so the one already logged by the first run does not satisfy the
    // wait.
    ASSERT_TRUE(w.waitForCall("SLOT_stopSync(true)", 2)) << log();
    EXPECT_EQ(w.bridge.states(), QList<int>({4, 5, 4, 5}));
    // The password was cleared after the first run, so the second one logs in through the long
    // poll, exactly once.
    EXPECT_EQ(requested(kPollPath).size(), 1);
    // Three more uploads, the same files again.
    EXPECT_EQ(uploads().size(), 6);
    EXPECT_EQ(w.page.scriptErrors(), QStringList());
}

TEST_F(SyncControllerWebTest, long_poll_answered_401_ends_in_the_error_dialog_with_the_parsers_text)
{
    SyncWindow& w = *_window;
    // Armed before the page opens, so the first poll gets 401.
    fault("POST", kPollPath, 401);
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.waitForCall("SLOT_stopSync(false)")) << log();
    // 4 then 6: the sync started and ended in the error state.
    EXPECT_EQ(w.bridge.states(), QList<int>({4, 6}));
    EXPECT_EQ(w.textIdIn("index_header"), "error_header");
    // A 401 on the poll is shown with the error_message_400 text.
    EXPECT_EQ(w.textIdIn("pageInstrText"), "error_message_400");
    EXPECT_EQ(w.shownButtons(), "button_syncagain,button_close");
    EXPECT_EQ(requested(kPollPath).size(), 1);
    // No device time is set after the failed login.
    EXPECT_TRUE(w.bridge.callsOf("SLOT_setTCTimes").isEmpty());
}

TEST_F(SyncControllerWebTest, long_poll_answered_504_asks_again_after_a_pause_without_a_dialog)
{
    SyncWindow& w = *_window;
    // The pause is judged on the page's own clock, as each poll is sent: a
    // busy stand-in may take the requests in late and close together.
    w.bridge.startScript = "window.pollsSentAt = []; var sendPoll = App.syncMain.startLoginSso;"
                           " App.syncMain.startLoginSso = function () { pollsSentAt.push(Date.now()); sendPoll(); };";
    fault("POST", kPollPath, 504);
    ASSERT_TRUE(w.open()) << log();
    ASSERT_TRUE(w.waitForCall("SLOT_stopSync(true)")) << log();
    EXPECT_EQ(requested(kPollPath).size(), 2);
    const QVariantList sentAt = w.js("pollsSentAt").toList();
    ASSERT_EQ(sentAt.size(), 2);
    // The two sends must be at least 950 ms apart on the page's own Date.now().
    EXPECT_GE(sentAt[1].toDouble() - sentAt[0].toDouble(), 950) << "the poll is not repeated in a tight loop";
    EXPECT_EQ(w.bridge.states(), QList<int>({4, 5}));
    EXPECT_TRUE(w.bridge.callsOf("SLOT_stopSync(false)").isEmpty());
}

TEST_F(SyncControllerWebTest, time_request_carries_the_signed_offset_and_sets_the_clock_from_the_reply)
{
    // offset is the computer's timezone in minutes, sent signed in the path; clock is the single
    // SLOT_setTCTimes call expected.
    struct Row {
        int offset;
        bool replyWithoutTime;
        QString path;
        QString clock;
    };
    // 180 minutes gives the reply's UTC time three hours later with +03:00; -300 gives it five
    // hours earlier with -05:00.
    const QList<Row> rows = {
        {180, false, "/v2/time/180?timeUnit=minute",
         "SLOT_setTCTimes(2013-05-07T06:38:22.273Z, true, 2013-05-07T09:38:22.273+03:00, 180)"},
        {-300, false, "/v2/time/-300?timeUnit=minute",
         "SLOT_setTCTimes(2013-05-07T06:38:22.273Z, true, 2013-05-07T01:38:22.273-05:00, -300)"},
        // A valid reply without "utc": the computer's clock, not trusted.
        {60, true, "/v2/time/60?timeUnit=minute", "SLOT_setTCTimes(, false, , 60)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.offset);
        SyncWindow& w = newWindow();
        w.bridge.timezoneMinutes = row.offset;
        if (row.replyWithoutTime)
            fault("GET", "/v2/time/" + QString::number(row.offset), 200);
        ASSERT_TRUE(w.open());
        ASSERT_TRUE(w.waitForCall("SLOT_stopSync(true)")) << log();
        // last() picks the most recent time request in the log.
        EXPECT_EQ(requested("/v2/time/").last(), row.path);
        EXPECT_EQ(w.bridge.callsOf("SLOT_setTCTimes"), QStringList({row.clock}));
    }
}

TEST_F(SyncControllerWebTest, phase_scripts_already_present_are_not_fetched)
{
    SyncWindow& w = *_window;
    // idlePhases() predefines the phase scripts, so the page fetches none of them yet still
    // fetches the progress page once.
    w.bridge.startScript = SyncWindow::idlePhases();
    w.bridge.variables.insert("tcstatus", "TC_BUSY");
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.waitForCall("SLOT_changeSyncState(12)")) << log();
    EXPECT_EQ(requested("/web/sync/"), QStringList());
    EXPECT_EQ(requested("/web/ui/progress.html").size(), 1);
}

TEST_F(SyncControllerWebTest, phase_script_not_found_shows_the_error_while_the_others_load_and_no_sync_starts)
{
    SyncWindow& w = *_window;
    // Only this one of the 24 scripts answers 404; the others still load, as the request count of
    // 24 shows.
    fault("GET", "/web/sync/totals.js", 404);
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.waitForCall("SLOT_stopSync(false)")) << log();
    ASSERT_TRUE(w.waitForConsole("Phase scripts missing: 1 (totals)")) << log();
    // Only state 6, with no sync state before it.
    EXPECT_EQ(w.bridge.states(), QList<int>({6}));
    EXPECT_EQ(w.js("$('#index_header').text()").toString(), translation("en").value("error_header").toString());
    EXPECT_EQ(requested("/web/sync/").size(), 24);
    // The progress page is never requested and no sync starts.
    EXPECT_EQ(requested("/web/ui/progress.html"), QStringList());
    EXPECT_TRUE(w.bridge.callsOf("SLOT_startSync").isEmpty());
}

TEST_F(SyncControllerWebTest, phase_script_without_its_marker_leaves_the_page_waiting_without_a_sync)
{
    _standins.stop();
    startStandins({"--phase-overlay",
                   QString::fromStdString(test_paths::source_dir()) + "/tests/app/resources/unmarked_phase"});
    SyncWindow& w = *_window;
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.waitForConsole("Phase scripts missing: 1 (totals)")) << log();
    EXPECT_EQ(requested("/web/sync/").size(), 24);
    EXPECT_EQ(requested("/web/ui/progress.html"), QStringList());
    // No state at all: the page stays waiting, while the 404 case reaches state 6.
    EXPECT_EQ(w.bridge.states(), QList<int>());
    // The sync button gets its action only when every phase is present.
    EXPECT_EQ(w.js("typeof $._data(document.getElementById('pbSynchronize'), 'events')").toString(), "undefined");
    EXPECT_EQ(w.page.scriptErrors(), QStringList());
}

TEST_F(SyncControllerWebTest, progress_bar_gives_each_phase_an_equal_share_in_the_real_layout)
{
    SyncWindow& w = *_window;
    w.bridge.variables.insert("tcstatus", "TC_BUSY");
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(w.waitForCall("SLOT_changeSyncState(12)")) << log();
    // Runs the call, finishes the running animation at once, then reads the bar's width in pixels.
    const auto width = [&](const QString& call) {
        w.run(call + "; $('#progress').finish();");
        return w.js("$('#progress').width()").toDouble();
    };
    EXPECT_EQ(w.js("$('#progress_container').attr('type')").toString(), "down");
    // Phase 1 of 4 at 75 percent gives (1 + 0.75) / 4, about 0.44 of the border's width, and
    // switches the container's type from down to up.
    const double quarter = width("updateProgressbarStatus('x', 1, 4, 75, 50)");
    EXPECT_EQ(w.js("$('#progress_container').attr('type')").toString(), "up");
    const double full = w.js("$('#progbord').width()").toDouble();
    ASSERT_GT(full, 400);
    EXPECT_NEAR(quarter, full * 1.75 / 4, 1.0);
    // Phase 3 of 4 at 150 percent would give (3 + 1.5) / 4 of the border; the expected width is
    // the full border, so the bar stops there.
    EXPECT_NEAR(width("updateProgressbarStatus('x', 3, 4, 150, 50)"), full, 0.5);
    // With 0 phases the bar's width is 0.
    EXPECT_NEAR(width("updateProgressbarStatus('x', 0, 0, 50, 50)"), 0, 0.5);

    // A negative percent runs the endless bar until a percent of 0 or more.
    w.js("updateProgressbarStatus('x', 0, 4, -1, 50)");
    EXPECT_TRUE(w.js("$('#progress').is(':animated')").toBool());
    // Phase 2 of 4 at 0 percent gives half the width, stops the endless animation and puts left
    // back at 0px.
    EXPECT_NEAR(width("updateProgressbarStatus('x', 2, 4, 0, 50)"), full / 2, 1.0);
    EXPECT_EQ(w.js("$('#progress').css('left')").toString(), "0px");
    EXPECT_FALSE(w.js("$('#progress').is(':animated')").toBool());

    // The native window sizing finds at least 551 by 430.
    EXPECT_EQ(w.js("minW() + 'x' + minH()").toString(), "551x430");
    EXPECT_GT(w.js("$('#mainpage').width()").toInt(), 0);
}

TEST_F(SyncControllerWebTest, offline_dialog_shows_the_native_error_in_the_built_in_page_and_sync_again_restarts)
{
    SyncWindow& w = *_window;
    w.bridge.offlineDialog = true;
    w.bridge.settings.insert("language", "de");
    w.bridge.offlineFileName = "ui/progress.html";
    // The dialog gets its page, text id, buttons and the script to run without fetching any phase
    // script.
    w.bridge.contentTextIds = QStringList{"error_message_504"};
    w.bridge.dialogButtons = "errorDlgValues.buttons.syncagain=1;errorDlgValues.buttons.close=1;";
    w.bridge.executeScript = "smain.errorCase();";
    ASSERT_TRUE(w.open("qrc:/resources/ui/index.html"));
    ASSERT_TRUE(w.waitForCall("SLOT_stopSync(false)")) << log();
    EXPECT_EQ(w.page.scriptErrors(), QStringList());
    EXPECT_EQ(w.bridge.states(), QList<int>({6}));
    EXPECT_EQ(w.js("$('#index_header').text()").toString(), translation("de").value("error_header").toString());
    EXPECT_EQ(w.textIdIn("pageInstrText"), "error_message_504");
    EXPECT_EQ(w.shownButtons(), "button_syncagain,button_close");
    // The Sync again button shows the button_retry text, not a text under its own id.
    EXPECT_EQ(w.js("$('#button_syncagain').text()").toString(), translation("de").value("button_retry").toString());
    EXPECT_EQ(w.js("typeof Authenticate").toString(), "undefined") << "no phase script is fetched";
    // None of the page's requests failed.
    EXPECT_EQ(w.page.failedRequests(), QStringList());

    // Sync again only asks the bridge to resync; the page itself starts no sync.
    w.js("$('#button_syncagain').click()");
    EXPECT_EQ(w.bridge.callsOf("SLOT_resync"), QStringList({"SLOT_resync()"}));
    EXPECT_TRUE(w.bridge.callsOf("SLOT_startSync").isEmpty());
}
