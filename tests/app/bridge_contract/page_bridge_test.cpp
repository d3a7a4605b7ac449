/*
 * Tests the contract between the JsObject bridge and a scripted page: judged results passing
 * through the page's reply parser, buffered writes, disconnect slots, challenge tokens, secrets,
 * and clock and time zone queries. The fixture loads a BridgePage with the bridge before each
 * test. The tests then call the bridge's slots directly or run script in the page. They compare
 * JSON texts of what the page recorded: takeCalls gives the signals it received and
 * takeParserCalls the reply-parser calls, each only since the previous take, as the row-by-row
 * checks show.
 */
#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimeZone>
#include <gmock/gmock.h>

#include "BridgePage.h"
#include "Common.h"
#include "JsObject.h"
#include "WebView.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/time_zone_override.hpp"

using VantorLib::Common;

namespace {

class PageBridgeTest : public testing::Test {
protected:
    // ASSERT_TRUE inside SetUp ends the test at once if loading fails, so no test body runs
    // against a page that never got the bridge its scripts reach as JSObject.
    void SetUp() override { ASSERT_TRUE(page.load(&bridge)); }

    // Declared before page, so the bridge is built first and destroyed last, outliving the page
    // that holds it.
    JsObject bridge;
    BridgePage page;
};

}  // namespace

// The reply-dialog text reaches the page's reply parser as a bare boolean;
// the latest request's text judges the next result, and each verdict sets
// it back to "true". Any other text is never put into the script: the
// result fails, the data read still goes to the page.
TEST_F(PageBridgeTest, the_reply_dialog_text_reaches_the_parser_only_as_a_boolean)
{
    // request is script run before the result, and empty text means no new request; parserCalls
    // and pageCalls are the JSON the page must record for that row.
    struct Row {
        const char* request;
        const char* parserCalls;
        const char* pageCalls;
    };
    // Traced: row 1 hands the parser false; row 2 makes no request and still gets true, so a
    // verdict resets the text; rows 4 to 6 show that script text, upper-case 'TRUE' and the number
    // 1 all give no parser call and SIGNAL_fail; row 7 gets true again, so a rejected text resets
    // it too.
    const Row rows[] = {
        {"JSObject.SLOT_readFromLocal('/a', false)", R"([["OK",false,"boolean"]])",
         R"([["SIGNAL_fileRead","ZGF0YQ==","OK",""]])"},
        {"", R"([["OK",true,"boolean"]])", R"([["SIGNAL_fileRead","ZGF0YQ==","OK",""]])"},
        {"JSObject.SLOT_readFromLocal('/a', 'true')", R"([["OK",true,"boolean"]])",
         R"([["SIGNAL_fileRead","ZGF0YQ==","OK",""]])"},
        {"JSObject.SLOT_readFromLocal('/a', \"0); window.injected = (1\")", "[]",
         R"([["SIGNAL_fail","ZGF0YQ==","OK",""]])"},
        {"JSObject.SLOT_readFromLocal('/a', 'TRUE')", "[]", R"([["SIGNAL_fail","ZGF0YQ==","OK",""]])"},
        {"JSObject.SLOT_readFromLocal('/a', 1)", "[]", R"([["SIGNAL_fail","ZGF0YQ==","OK",""]])"},
        {"", R"([["OK",true,"boolean"]])", R"([["SIGNAL_fileRead","ZGF0YQ==","OK",""]])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request);
        page.run(QString::fromLatin1(row.request));
        // Every row gets the same result, so the differences between rows come only from the
        // request text.
        bridge.SLOT_readFromLocalDone(VantorLib::OK, "ZGF0YQ==");
        EXPECT_EQ(page.takeParserCalls(), row.parserCalls);
        EXPECT_EQ(page.takeCalls(), row.pageCalls);
    }
    // The rejected text of row 4 would have set window.injected had it run as script.
    EXPECT_EQ(page.run("typeof window.injected").toString(), "undefined");

    // Two requests in flight: the first result is judged with the second's text.
    page.run("JSObject.SLOT_merge('/m', '', false); JSObject.SLOT_merge('/n', '', true)");
    // The latest text here is '/o' with false, so the first result is judged false; that verdict
    // resets the text, and the second result is judged true.
    page.run("JSObject.SLOT_merge('/o', '', false)");
    bridge.SLOT_mergeDone(VantorLib::OK);
    bridge.SLOT_mergeDone(VantorLib::OK);
    EXPECT_EQ(page.takeParserCalls(), R"([["OK",false,"boolean"],["OK",true,"boolean"]])");
}

// The page's verdict decides between the success signal and SIGNAL_fail,
// whatever the flags say.
TEST_F(PageBridgeTest, the_pages_verdict_decides_each_judged_result)
{
    using namespace VantorLib;
    // result feeds one judged result to the bridge; success and failure are the page calls
    // expected for each verdict.
    struct Row {
        std::function<void(JsObject&)> result;
        const char* success;
        const char* failure;
    };
    // The directory row's success signal carries three fields while its SIGNAL_fail carries four,
    // as the expected texts show.
    const std::vector<Row> rows = {
        {[](JsObject& b) { b.SLOT_writeToLocalDone(OK); }, R"([["SIGNAL_fileWritten","","OK",""]])",
         R"([["SIGNAL_fail","","OK",""]])"},
        {[](JsObject& b) { b.SLOT_mergeDone(OK); }, R"([["SIGNAL_fileMerged","","OK",""]])",
         R"([["SIGNAL_fail","","OK",""]])"},
        {[](JsObject& b) { b.SLOT_dirCreated(OK); }, R"([["SIGNAL_dirCreated","","OK"]])",
         R"([["SIGNAL_fail","","OK",""]])"},
        {[](JsObject& b) { b.SLOT_entriesRemoved(OK); }, R"([["SIGNAL_entriesRemoved","","OK",""]])",
         R"([["SIGNAL_fail","","OK",""]])"},
        {[](JsObject& b) { b.SLOT_tcTimesSet(OK); }, R"([["SIGNAL_tcTimesSet","","OK",""]])",
         R"([["SIGNAL_fail","","OK",""]])"},
    };
    // Sets the page variable that the page's parser answers with, so the same OK results are
    // judged first true, then false.
    for (const char* verdict : {"true", "false"}) {
        page.run(QStringLiteral("verdict = %1").arg(verdict));
        for (const Row& row : rows) {
            row.result(bridge);
            // Every result passes OK flags, yet a false verdict still gives SIGNAL_fail.
            EXPECT_EQ(page.takeCalls(), QString(verdict) == "true" ? row.success : row.failure);
        }
    }
}

// Without a web view nothing is evaluated and judged results fail.
TEST(PageBridgeWithoutViewTest, judged_results_fail_without_a_web_view)
{
    JsObject bridge;
    // Deleting the view leaves the bridge with nothing to evaluate script in, so no parser can
    // judge the results below.
    delete bridge.webView();
    QSignalSpy fail(&bridge, SIGNAL(SIGNAL_fail(QString,QString,QString)));
    QSignalSpy written(&bridge, SIGNAL(SIGNAL_fileWritten(QString,QString,QString)));
    bridge.SLOT_writeToLocalDone(VantorLib::OK);
    bridge.SLOT_readFromLocalDone(VantorLib::OK, "ZGF0YQ==");
    // The OK write result does not become SIGNAL_fileWritten without a judge.
    EXPECT_EQ(written.size(), 0);
    ASSERT_EQ(fail.size(), 2);
    // The second failure is the read; it keeps its data, the flag name and an empty last field.
    EXPECT_EQ(fail[1], (QVariantList{"ZGF0YQ==", "OK", ""}));
}

// Buffered writes send the local byte buffer, which a finished write
// empties; a text write leaves it alone until its result.
TEST_F(PageBridgeTest, buffered_writes_send_the_local_buffer_once)
{
    // SIGNAL_writeToFile has a QByteArray and a QString overload, so each needs its own spy.
    QSignalSpy bytes(&bridge, SIGNAL(SIGNAL_writeToFile(QString,QByteArray)));
    QSignalSpy text(&bridge, SIGNAL(SIGNAL_writeToFile(QString,QString)));
    // Sent from C++ with two raw bytes, one of them NUL; this fills the local buffer and sends it
    // at once.
    bridge.SLOT_writeBytesToLocal("/a", QByteArray("\0\x01", 2), "true");
    page.run("JSObject.SLOT_writeToLocal('/b', 'aGk=', true, false)");
    // The final true asks for the buffer, so the 'ignored' text is unused; the buffer still holds
    // the bytes for '/a', because no write has finished and the text write to '/b' left it alone.
    page.run("JSObject.SLOT_writeToLocal('/c', 'ignored', true, true)");
    // This one finished write empties the buffer, so '/d' is sent an empty array.
    bridge.SLOT_writeToLocalDone(VantorLib::OK);
    page.run("JSObject.SLOT_writeToLocal('/d', 'ignored', true, true)");
    ASSERT_EQ(bytes.size(), 3);
    EXPECT_EQ(bytes[0], (QVariantList{"/a", QByteArray("\0\x01", 2)}));
    EXPECT_EQ(bytes[1], (QVariantList{"/c", QByteArray("\0\x01", 2)}));
    EXPECT_EQ(bytes[2], (QVariantList{"/d", QByteArray()}));
    ASSERT_EQ(text.size(), 1);
    EXPECT_EQ(text[0], (QVariantList{"/b", "aGk="}));
}

// Each disconnect slot drops the page's handlers of its signals, and only
// those; the page can connect again afterwards.
TEST_F(PageBridgeTest, disconnect_slots_drop_the_pages_handlers_of_their_signals)
{
    using namespace VantorLib;
    // dropped fires results whose page handlers the slot must remove; kept fires a result from
    // another group that must still reach the page.
    struct Row {
        const char* slot;
        std::function<void(JsObject&)> dropped;
        std::function<void(JsObject&)> kept;
    };
    const std::vector<Row> rows = {
        {"SLOT_disconnectReadSignals",
         [](JsObject& b) {
             b.SLOT_readFromLocalDone(OK, "x");
             b.SLOT_challengeTokenReceived("t");
             // A merge result with error flags is among what the read group drops.
             b.SLOT_mergeDone(GENERAL_ERROR);
         },
         [](JsObject& b) { b.SLOT_writeToLocalDone(OK); }},
        {"SLOT_disconnectWriteSignals", [](JsObject& b) { b.SLOT_writeToLocalDone(OK); },
         [](JsObject& b) { b.SLOT_mergeDone(OK); }},
        {"SLOT_disconnectMergeSignals", [](JsObject& b) { b.SLOT_mergeDone(OK); },
         [](JsObject& b) { b.SLOT_dirCreated(OK); }},
        {"SLOT_disconnectFWUpdateSignals",
         [](JsObject& b) {
             b.SLOT_backupDone("/B", OK);
             b.SLOT_backupRevertDone(OK);
         },
         [](JsObject& b) { b.SLOT_entriesRemoved(OK); }},
        {"SLOT_disconnectTimesetSignals",
         [](JsObject& b) {
             b.SLOT_tcTimesSet(OK);
             b.SLOT_tcTimesGet("s", "l", OK);
         },
         [](JsObject& b) { b.SLOT_returnSubdirs(OK, {}); }},
        {"SLOT_disconnectDirSignals",
         [](JsObject& b) {
             b.SLOT_dirCreated(OK);
             b.SLOT_freeSpaceReceived(1, OK);
             b.SLOT_cleanupDone(2, OK);
         },
         [](JsObject& b) { b.SLOT_batteryStatusReceived(5, OK); }},
        {"SLOT_disconnectEntriesSignal", [](JsObject& b) { b.SLOT_entriesReceived({}, OK); },
         [](JsObject& b) { b.SLOT_returnDailyEntries(OK, {}); }},
        {"SLOT_disconnectBatterySignals", [](JsObject& b) { b.SLOT_batteryStatusReceived(5, OK); },
         [](JsObject& b) { b.SLOT_returnCalendarEntries(OK, {}); }},
        {"SLOT_disconnectGetSubdirsSignals", [](JsObject& b) { b.SLOT_returnSubdirs(OK, {}); },
         [](JsObject& b) { b.SLOT_tcTimesSet(OK); }},
        {"SLOT_disconnectGetDailyEntriesSignals", [](JsObject& b) { b.SLOT_returnDailyEntries(OK, {}); },
         [](JsObject& b) { b.SLOT_tcTimesSet(OK); }},
        {"SLOT_disconnectGetCalendarEntriesSignals", [](JsObject& b) { b.SLOT_returnCalendarEntries(OK, {}); },
         [](JsObject& b) { b.SLOT_tcTimesSet(OK); }},
        {"SLOT_disconnectRemoveSignals", [](JsObject& b) { b.SLOT_entriesRemoved(OK); },
         [](JsObject& b) { b.SLOT_readFromLocalDone(OK, "x"); }},
        {"SLOT_disconnectGetTimeZoneTransitionSignal", [](JsObject& b) { b.SLOT_getNextTimeZoneTransition(); },
         [](JsObject& b) { b.SLOT_tcTimesSet(OK); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slot);
        // The disconnect is called from page script, the way a page would call it.
        page.run(QStringLiteral("JSObject.%1()").arg(row.slot));
        row.dropped(bridge);
        EXPECT_EQ(page.takeCalls(), "[]");
        row.kept(bridge);
        EXPECT_NE(page.takeCalls(), "[]");
        // recordAll connects the page's recording handlers again, which brings back the dropped
        // group's output.
        page.run("recordAll()");  // the page connects again
        row.dropped(bridge);
        EXPECT_NE(page.takeCalls(), "[]");
        // Dropping every group and connecting once more leaves the next row with one recording
        // handler per signal instead of the handlers stacked by the reconnect above.
        page.run("JSObject.SLOT_disconnectReadSignals(); JSObject.SLOT_disconnectWriteSignals(); "
                 "JSObject.SLOT_disconnectFWUpdateSignals(); JSObject.SLOT_disconnectTimesetSignals(); "
                 "JSObject.SLOT_disconnectDirSignals(); JSObject.SLOT_disconnectEntriesSignal(); "
                 "JSObject.SLOT_disconnectBatterySignals(); JSObject.SLOT_disconnectGetSubdirsSignals(); "
                 "JSObject.SLOT_disconnectGetDailyEntriesSignals(); "
                 "JSObject.SLOT_disconnectGetCalendarEntriesSignals(); JSObject.SLOT_disconnectRemoveSignals(); "
                 "JSObject.SLOT_disconnectMergeSignals(); JSObject.SLOT_disconnectGetTimeZoneTransitionSignal(); "
                 "recordAll()");
    }
}

// A user id that is not a decimal number sends nothing and is answered
// with the empty token before the call returns.
TEST_F(PageBridgeTest, a_user_id_that_is_not_a_number_gets_the_empty_token)
{
    // Collects log messages so the rejections can be counted.
    LogCapture log;
    QSignalSpy requests(&bridge, SIGNAL(SIGNAL_generateChallengeToken(uint,QByteArray)));
    // Letters, empty text, a negative number, 2^32 (one past the largest unsigned 32-bit value)
    // and a hex prefix are all rejected.
    for (const char* id : {"12a", "", "-1", "4294967296", "0x10"}) {
        SCOPED_TRACE(id);
        // The splice runs in the same script as the request, so the empty token must already be
        // recorded when the slot returns.
        EXPECT_EQ(page.run(QStringLiteral("JSObject.SLOT_generateChallengeToken('%1', 'n'); "
                                          "JSON.stringify(calls.splice(0))")
                               .arg(id))
                      .toString(),
                  R"([["SIGNAL_challengeTokenReceived",""]])");
    }
    EXPECT_EQ(requests.size(), 0);
    // One log line per rejected id: five ids, five lines.
    EXPECT_EQ(log.messages().filter("Could not convert userId to int.").size(), 5);
}

// Secrets: the asked length of letters and digits, kept as "appsecret".
TEST_F(PageBridgeTest, a_secret_is_kept_as_the_session_variable_appsecret)
{
    // A length of 0 gives an empty secret, but "appsecret" is still stored in the session
    // variables.
    EXPECT_EQ(page.run("JSObject.SLOT_getSecret(0)").toString(), "");
    EXPECT_EQ(bridge.SLOT_getVariable("appsecret"), "");
    EXPECT_TRUE(bridge.sessionVariableNames().contains("appsecret"));
    const QString secret = page.run("JSObject.SLOT_getSecret(32)").toString();
    EXPECT_TRUE(QRegularExpression("^[0-9A-Za-z]{32}$").match(secret).hasMatch()) << secret.toStdString();
    EXPECT_EQ(bridge.SLOT_getVariable("appsecret"), secret);
    // Two secrets asked for one after the other differ.
    EXPECT_NE(page.run("JSObject.SLOT_getSecret(32)").toString(), secret);
}

// The computer's time in UTC to the second, with Z; the offset in minutes.
TEST_F(PageBridgeTest, the_computers_time_and_offset)
{
    // Kathmandu is five hours and 45 minutes ahead of UTC, so the offset below is 5 × 60 + 45 =
    // 345 minutes.
    time_zone_override zone("Asia/Kathmandu");
    // Although the zone is not UTC, the text must end in Z.
    const QString time = page.run("JSObject.SLOT_getComputerTime()").toString();
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)").match(time).hasMatch())
        << time.toStdString();
    // A margin of two seconds allows for the time spent between the page call and this check.
    EXPECT_LE(qAbs(QDateTime::fromString(time, Qt::ISODate).secsTo(QDateTime::currentDateTimeUtc())), 2);
    EXPECT_EQ(page.run("JSObject.SLOT_getTimezoneMinutes()").toInt(), 345);
}

// The next change of the clocks: none in a zone without daylight saving;
// forward by the coming daylight saving or back by the one in force.
TEST_F(PageBridgeTest, the_next_time_zone_transition)
{
    {
        time_zone_override zone("UTC");
        // The page's own handler connected here runs after the recording handler and gets the same
        // empty time and offset 0.
        page.run("JSObject.SIGNAL_getNextTimeZoneTransitionDone.connect(function (at, offset) { "
                 "calls.push(['transition', at, offset]); }); JSObject.SLOT_getNextTimeZoneTransition()");
        EXPECT_EQ(page.takeCalls(), R"([["SIGNAL_getNextTimeZoneTransitionDone","",0],["transition","",0]])");
    }
    // Offsets in seconds: Berlin's clocks move by an hour (3600) and Lord Howe's by half an hour
    // (1800).
    const std::pair<const char*, int> zones[] = {{"Europe/Berlin", 3600}, {"Australia/Lord_Howe", 1800}};
    for (const auto& row : zones) {
        SCOPED_TRACE(row.first);
        time_zone_override zone(row.first);
        // Inside daylight saving the next change turns the clocks back, so the expected offset is
        // negative.
        const bool inDaylightSaving = QTimeZone::systemTimeZone().isDaylightTime(QDateTime::currentDateTime());
        QSignalSpy done(&bridge, SIGNAL(SIGNAL_getNextTimeZoneTransitionDone(QString,int)));
        bridge.SLOT_getNextTimeZoneTransition();
        ASSERT_EQ(done.size(), 1);
        EXPECT_EQ(done[0][1].toInt(), inDaylightSaving ? -row.second : row.second);
        const QDateTime at = QDateTime::fromString(done[0][0].toString(), Qt::ISODate);
        EXPECT_TRUE(done[0][0].toString().endsWith('Z'));
        EXPECT_GT(at, QDateTime::currentDateTimeUtc());
        // Both zones change their clocks every year, so the next change comes within the coming
        // 366 days.
        EXPECT_LT(at, QDateTime::currentDateTimeUtc().addDays(366));
    }
}

// Free space is kept for the map download; a cleanup's answer leaves it.
TEST_F(PageBridgeTest, free_space_answers_reach_the_page)
{
    // 5000000000 needs more than 32 bits and must reach the page as that exact number.
    bridge.SLOT_freeSpaceReceived(5000000000ULL, VantorLib::OK);
    bridge.SLOT_cleanupDone(7, VantorLib::OK);
    EXPECT_EQ(page.takeCalls(),
              R"([["SIGNAL_returnFreeSpace",5000000000,"OK"],["SIGNAL_cleanupDone",7,"OK"]])");
}
