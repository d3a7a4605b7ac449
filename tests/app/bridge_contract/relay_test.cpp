/*
 * Tests DataSynchronizer windows as relays between their page bridge and a fake connection
 * provider. Page calls become provider requests that carry the window's device record first and
 * arguments converted from page types. Provider results for that device come back to the page
 * converted to Base64, arrays, ISO texts and flag names. Results for another device are logged and
 * dropped. The fixture helpers, as used here, open a window with a loaded page for a device id,
 * take the single pending provider request with its slot name, give the fake provider and a
 * device's record, and count log lines.
 */
#include <QDateTime>
#include <QSignalSpy>
#include <gmock/gmock.h>

#include "Common.h"
#include "DataSynchronizer.h"
#include "DeviceWindowTest.h"
#include "JsObject.h"
#include "support/qt/QtPrinters.h"

using VantorLib::Common;
using VantorLib::CPStateFlags;
using VantorLib::TCData;
using VantorLib::TCEntryItem;

namespace {

// The device of the window under test; the second id belongs to a second window in the tests that
// open two.
const quint64 kDevice = 0x00ABCDEF12345678ULL;
const quint64 kOther = 0x42ULL;

class RelayTest : public DeviceWindowTest {};

struct RequestRow {
    const char* pageCall;
    const char* providerSlot;
    QVariantList arguments;  // after the record
};

// Qt::ISODate gives UTC only for texts ending in Z or carrying an offset; a text without either is
// read as local time, as the setTCTimes row expects.
QDateTime utc(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

}  // namespace

// What a page passes reaches the provider with the window's record first:
// page booleans in text parameters, arrays as comma-joined text, left-out
// default arguments, Base64 contents decoded without a validity check.
TEST_F(RelayTest, page_calls_reach_the_provider_with_the_record_and_converted_arguments)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    const QByteArray hello("hello");
    // Notable rows: the read flags, text or boolean, are not forwarded; Base64 with stray
    // characters still decodes; a lone text becomes a one-item list; a reset with one argument
    // gets true as its second; a factory reset goes to SLOT_doReset; the offset +02:00 moves 03:00
    // to 01:00Z; and '12a' as a sync device becomes 0 instead of being rejected.
    const std::vector<RequestRow> rows = {
        {"JSObject.SLOT_readFromLocal('/U/0/a.bin', true)", "SLOT_readFile", {"/U/0/a.bin"}},
        {"JSObject.SLOT_read('/U/0/b.bin', 'false')", "SLOT_readFile", {"/U/0/b.bin"}},
        {"JSObject.SLOT_writeToLocal('/w', 'aGVsbG8=', true, false)", "SLOT_writeFile", {"/w", hello}},
        {"JSObject.SLOT_writeToLocal('/w', 'aGV*sb G8=', true)", "SLOT_writeFile", {"/w", hello}},
        {"JSObject.SLOT_write('/w', '', true)", "SLOT_writeFile", {"/w", QByteArray()}},
        {"JSObject.SLOT_writeBytesToLocal('/w', 'raw', true)", "SLOT_writeFile", {"/w", QByteArray("raw")}},
        {"JSObject.SLOT_merge('/m', 'AAH/', true)", "SLOT_mergeFile", {"/m", QByteArray("\x00\x01\xff", 3)}},
        {"JSObject.SLOT_createDir('/U/0/D')", "SLOT_createDirectory", {"/U/0/D"}},
        {"JSObject.SLOT_removeEntries(['/a', '', '/b'])", "SLOT_removeEntries", {QStringList{"/a", "", "/b"}}},
        {"JSObject.SLOT_removeEntries('')", "SLOT_removeEntries", {QStringList{""}}},
        {"JSObject.SLOT_getSubdirs('/U/0')", "SLOT_getSubdirectories", {"/U/0"}},
        {"JSObject.SLOT_getSubdirsWithoutFile('/U/0', 'X.BPB')", "SLOT_getSubdirectoriesWithoutFile",
         {"/U/0", "X.BPB"}},
        {"JSObject.SLOT_getDailySubdirsWithoutFile('/U/0', 'Y.BPB')", "SLOT_getDailySubdirectoriesWithoutFile",
         {"/U/0", "Y.BPB"}},
        {"JSObject.SLOT_getDailyEntries('/U/0/D')", "SLOT_getDailyEntries", {"/U/0/D"}},
        {"JSObject.SLOT_getCalendarEntries('/U/0', 'E,A', '*/E')", "SLOT_getCalendarEntries",
         {"/U/0", "E,A", "*/E"}},
        {"JSObject.SLOT_getEntries('/U/0/S')", "SLOT_getEntries", {"/U/0/S"}},
        {"JSObject.SLOT_getFreeSpace()", "SLOT_getFreeSpace", {}},
        {"JSObject.SLOT_cleanupDisk(5000000000)", "SLOT_cleanupDisk", {quint64(5000000000ULL)}},
        {"JSObject.SLOT_doBackup('/U,/S', '/', '/B')", "SLOT_doBackup", {"/U,/S", "/", "/B"}},
        {"JSObject.SLOT_revertBackup('/B/1')", "SLOT_revertBackup", {"/B/1"}},
        {"JSObject.SLOT_getTCTimes()", "SLOT_getTCTimes", {}},
        {"JSObject.SLOT_generateChallengeToken('4294967295', 'n\\u00e9')", "SLOT_generateChallengeToken",
         {quint32(4294967295U), QByteArray("n\xe9")}},
        {"JSObject.SLOT_doReset(true)", "SLOT_doReset", {true, true}},
        {"JSObject.SLOT_doReset(false, false)", "SLOT_doReset", {false, false}},
        {"JSObject.SLOT_doFactoryReset(false)", "SLOT_doReset", {false, true}},
        {"JSObject.SLOT_startSync()", "SLOT_startSync", {}},
        {"JSObject.SLOT_stopSync(false)", "SLOT_stopSync", {false}},
        {"JSObject.SLOT_setTCTimes('2014-03-30T03:00:00+02:00', true, '2014-03-30T03:00:00', 120)",
         "SLOT_setTCTimes", {utc("2014-03-30T01:00:00Z"), true, utc("2014-03-30T03:00:00"), 120}},
        {"JSObject.SLOT_startSyncWithDevice('48358647')", "SLOT_getTCData", {quint64(48358647)}},
        {"JSObject.SLOT_startSyncWithDevice('12a')", "SLOT_getTCData", {quint64(0)}},
    };
    for (const RequestRow& row : rows) {
        SCOPED_TRACE(row.pageCall);
        page(window).run(QString::fromLatin1(row.pageCall));
        QString slot;
        // onlyRequest expects exactly one request from each call, so a row that sent two or none
        // fails here.
        const QVariantList arguments = onlyRequest(kDevice, &slot);
        EXPECT_EQ(slot, row.providerSlot);
        ASSERT_EQ(arguments.size(), row.arguments.size());
        for (int i = 0; i < arguments.size(); ++i)
            EXPECT_EQ(arguments[i], row.arguments[i]) << "argument " << i;
    }
    // None of the page calls got an answer back, since the fake provider only records requests.
    EXPECT_EQ(page(window).run("JSON.stringify(calls)").toString(), "[]");
}

// The battery and firmware requests, which the page makes through other
// parts of its bridge, take the same way.
TEST_F(RelayTest, battery_and_firmware_requests_carry_the_record)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    // These are made on the window from C++; pageCall serves only as the trace label.
    const std::vector<std::pair<std::function<void()>, RequestRow>> rows = {
        {[window] { window->SLOT_readBatteryStatus(); }, {"battery", "SLOT_readBatteryStatus", {}}},
        {[window] { window->SLOT_updateFirmware("/fw/p.zip", false); },
         {"update", "SLOT_updateFW", {"/fw/p.zip", false}}},
        {[window] { window->SLOT_KFTP_installUpdate("/fw/p.zip", true); },
         {"install", "SLOT_KFTP_installUpdate", {"/fw/p.zip", true}}},
        {[window] { window->SLOT_copyFirmwareData("/fw/SYS"); },
         {"copy", "SLOT_copyFirmwareData", {"/fw/SYS"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.second.pageCall);
        row.first();
        QString slot;
        EXPECT_EQ(onlyRequest(kDevice, &slot), row.second.arguments);
        EXPECT_EQ(slot, row.second.providerSlot);
    }
}

// The device's clock is set in UTC, whatever offset the page's text has.
TEST_F(RelayTest, the_system_time_reaches_the_device_in_utc)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    // 02:30 at -05:00 is 02:30 + 5 h = 07:30 UTC.
    page(window).run("JSObject.SLOT_setTCTimes('2014-10-26T02:30:00-05:00', false, '2014-10-26T02:30:00', -300)");
    QString slot;
    const QVariantList arguments = onlyRequest(kDevice, &slot);
    ASSERT_EQ(slot, "SLOT_setTCTimes");
    const QDateTime system = arguments[0].toDateTime();
    EXPECT_EQ(system.timeSpec(), Qt::UTC);
    EXPECT_EQ(system.toString(Qt::ISODate), "2014-10-26T07:30:00Z");
    EXPECT_EQ(arguments[1], false);
    EXPECT_EQ(arguments[3], -300);
}

// Without a system time the computer's clock goes, not trusted, with the
// computer's offset, whatever else the page gave.
TEST_F(RelayTest, an_empty_system_time_sends_the_computers_clock)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    // The second of margin on each side covers the time the page call takes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    page(window).run("JSObject.SLOT_setTCTimes('', true, 'not a time', 999)");
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    QString slot;
    const QVariantList arguments = onlyRequest(kDevice, &slot);
    ASSERT_EQ(slot, "SLOT_setTCTimes");
    const QDateTime system = arguments[0].toDateTime();
    EXPECT_EQ(system.timeSpec(), Qt::UTC);
    EXPECT_TRUE(system >= before && system <= after);
    EXPECT_TRUE(arguments[2].toDateTime() >= before && arguments[2].toDateTime() <= after);
    // The page asked for true, but a time the computer supplies goes as false.
    EXPECT_EQ(arguments[1], false);
    // The page's 999 is replaced by the computer's own offset.
    EXPECT_EQ(arguments[3], Common::getTimezoneMinutes());
    EXPECT_EQ(linesContaining("System time not set. Getting times from computer."), 1);
}

// A time text that does not parse sends nothing; the page gets an
// ordinary failed result, before its call returns.
TEST_F(RelayTest, times_that_do_not_parse_are_answered_as_a_general_error)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    // An empty local time fails, unlike an empty system time; "tomorrow" and "noon" fail as local
    // and as system time.
    const char* calls[] = {"JSObject.SLOT_setTCTimes('2014-03-30T01:00:00Z', true, '', 60)",
                           "JSObject.SLOT_setTCTimes('2014-03-30T01:00:00Z', true, 'tomorrow', 60)",
                           "JSObject.SLOT_setTCTimes('noon', true, '2014-03-30T03:00:00', 60)"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        // The splice in the same script shows the failure is recorded before the call returns.
        EXPECT_EQ(page(window).run(QString::fromLatin1(call) + "; JSON.stringify(calls.splice(0))").toString(),
                  R"([["SIGNAL_fail","","GENERAL_ERROR",""]])");
        EXPECT_TRUE(provider()->requests().isEmpty());
    }
    // Each of the three calls writes one error line.
    EXPECT_EQ(linesContaining(" ERROR: Could not set times to training computer."), 3);
}

namespace {

// what names the row for the trace; emitResult makes the fake provider emit one result for the
// given record; pageCalls is the JSON the page must record.
struct ResultRow {
    const char* what;
    std::function<void(FakeConnectionProvider&, const TCData&)> emitResult;
    const char* pageCalls;
};

// Makes a file entry named after the last path section, with no times and the given size, adds it
// under parent and returns it so children can be added.
TCEntryItem* entry(TCEntryItem* parent, const QString& path, qint64 size)
{
    auto* item = new TCEntryItem(path.section('/', -1), TCEntryItem::FileEntry, path, QDateTime(), QDateTime(),
                                 QDateTime(), size, parent);
    parent->appendChild(item);
    return item;
}

// Builds /U/0 with A.BPB of size 10, EMPTY.BPB of size 0 and folder D of size 4096 holding
// DEEP.BPB; the listing expected from it has only A.BPB and D, without the zero-size file and the
// nested one.
TCEntryItem entryTree()
{
    TCEntryItem root(QStringLiteral("/U/0"), nullptr);
    entry(&root, "/U/0/A.BPB", 10);
    entry(&root, "/U/0/EMPTY.BPB", 0);
    TCEntryItem* folder = entry(&root, "/U/0/D", 4096);
    entry(folder, "/U/0/D/DEEP.BPB", 7);
    return root;
}

}  // namespace

// Each result of the window's device reaches its page as the page
// signals it: device contents as Base64, listings as arrays, times as ISO
// texts, flags as their names (the names that have none left out), judged
// results through the page's reply parser.
TEST_F(RelayTest, results_reach_the_page_converted)
{
    using namespace VantorLib;
    using F = FakeConnectionProvider;
    const QDateTime time = utc("2014-03-30T01:00:00Z");
    // The rows show that the NUL byte in "hello\0x" survives Base64, a failed read keeps its data,
    // two flags are joined by ", ", GET_ENTRIES_FAILED becomes empty text, an invalid time becomes
    // "", 5000000000 arrives exact, and a failed token arrives without flags.
    const std::vector<ResultRow> rows = {
        {"read", [](F& f, const TCData& d) { f.SIGNAL_fileRead(d, QByteArray("hello\0x", 7), OK); },
         R"([["SIGNAL_fileRead","aGVsbG8AeA==","OK",""]])"},
        {"empty read", [](F& f, const TCData& d) { f.SIGNAL_fileRead(d, QByteArray(), OK); },
         R"([["SIGNAL_fileRead","","OK",""]])"},
        {"failed read keeps its data",
         [](F& f, const TCData& d) { f.SIGNAL_fileRead(d, "ab", CPStateFlags(FILE_OPERATION_FAILED)); },
         R"([["SIGNAL_fail","YWI=","FILE_OPERATION_FAILED",""]])"},
        {"write", [](F& f, const TCData& d) { f.SIGNAL_fileWrote(d, 5, OK); },
         R"([["SIGNAL_fileWritten","","OK",""]])"},
        {"failed merge",
         [](F& f, const TCData& d) { f.SIGNAL_fileMerged(d, FILE_OPERATION_FAILED | TC_BUSY); },
         R"([["SIGNAL_fail","","FILE_OPERATION_FAILED, TC_BUSY",""]])"},
        {"merge", [](F& f, const TCData& d) { f.SIGNAL_fileMerged(d, OK); },
         R"([["SIGNAL_fileMerged","","OK",""]])"},
        {"folders", [](F& f, const TCData& d) { f.SIGNAL_subdirectoriesReceived(d, {"/a", "/b"}, OK); },
         R"([["SIGNAL_returnSubdirs",["/a","/b"],"OK"]])"},
        {"daily entries",
         [](F& f, const TCData& d) { f.SIGNAL_getDailyEntriesReceived(d, {"/d"}, GET_ENTRIES_FAILED); },
         R"([["SIGNAL_returnDailyEntries",["/d"],""]])"},
        {"calendar entries", [](F& f, const TCData& d) { f.SIGNAL_getCalendarEntriesReceived(d, {}, OK); },
         R"([["SIGNAL_returnCalendarEntries",[],"OK"]])"},
        {"entry tree", [](F& f, const TCData& d) { f.SIGNAL_entriesReceived(d, entryTree(), OK); },
         R"([["SIGNAL_entriesReceived",["/U/0/A.BPB","/U/0/D"],"OK"]])"},
        {"empty tree", [](F& f, const TCData& d) { f.SIGNAL_entriesReceived(d, TCEntryItem(), TC_BUSY); },
         R"([["SIGNAL_entriesReceived",[],"TC_BUSY"]])"},
        {"removal", [](F& f, const TCData& d) { f.SIGNAL_entriesRemoved(d, OK); },
         R"([["SIGNAL_entriesRemoved","","OK",""]])"},
        {"folder created", [](F& f, const TCData& d) { f.SIGNAL_directoryCreated(d, OK); },
         R"([["SIGNAL_dirCreated","","OK"]])"},
        {"folder failed",
         [](F& f, const TCData& d) { f.SIGNAL_directoryCreated(d, CPStateFlags(GENERAL_ERROR)); },
         R"([["SIGNAL_fail","","GENERAL_ERROR",""]])"},
        {"times set", [](F& f, const TCData& d) { f.SIGNAL_tcTimesSet(d, OK); },
         R"([["SIGNAL_tcTimesSet","","OK",""]])"},
        {"times", [time](F& f, const TCData& d) { f.SIGNAL_tcTimesGet(d, time, QDateTime(), OK); },
         R"([["SIGNAL_tcTimesGet","2014-03-30T01:00:00Z","","OK"]])"},
        {"free space", [](F& f, const TCData& d) { f.SIGNAL_freeSpaceReceived(d, 5000000000ULL, OK); },
         R"([["SIGNAL_returnFreeSpace",5000000000,"OK"]])"},
        {"cleanup", [](F& f, const TCData& d) { f.SIGNAL_cleanupDone(d, 77, OK); },
         R"([["SIGNAL_cleanupDone",77,"OK"]])"},
        {"battery", [](F& f, const TCData& d) { f.SIGNAL_batteryStatusReceived(d, 80, OK); },
         R"([["SIGNAL_batteryStatusReceived",80,"OK"]])"},
        {"backup", [](F& f, const TCData& d) { f.SIGNAL_backupDone(d, "/B/1", OK); },
         R"([["SIGNAL_backupDone","/B/1","OK"]])"},
        {"backup reverted", [](F& f, const TCData& d) { f.SIGNAL_backupRevertDone(d, OK); },
         R"([["SIGNAL_backupRevertDone","OK"]])"},
        {"failed token, no flags",
         [](F& f, const TCData& d) { f.SIGNAL_challengeTokenReceived(d, "tok", CPStateFlags(GENERAL_ERROR)); },
         R"([["SIGNAL_challengeTokenReceived","tok"]])"},
    };
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    for (const ResultRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row reports for the window's own device, so each one must reach the page.
        row.emitResult(*provider(), device(kDevice));
        EXPECT_EQ(page(window).takeCalls(), row.pageCalls);
    }
    // Asking for a variable that was never set gives empty text.
    EXPECT_EQ(window->pageBridge()->SLOT_getVariable("nothing"), "");
}

// Of two windows only the device's own acts on its result; the other
// writes one line naming itself first, both ids in decimal.
TEST_F(RelayTest, a_result_reaches_only_its_own_devices_window)
{
    DataSynchronizer* mine = windowWithPage(kDevice);
    DataSynchronizer* other = windowWithPage(kOther);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    // Only the window for kDevice gets a page call; the other window just logs.
    provider()->SIGNAL_fileRead(device(kDevice), "hi", VantorLib::OK);
    EXPECT_EQ(page(mine).takeCalls(), R"([["SIGNAL_fileRead","aGk=","OK",""]])");
    EXPECT_EQ(page(other).takeCalls(), "[]");
    // The logging window puts its own id first, then the sender's; QString::arg prints both
    // quint64 values in decimal.
    EXPECT_EQ(linesContaining(QStringLiteral("Received signal from different device. Mine %1 received %2")
                                  .arg(kOther)
                                  .arg(kDevice)),
              1);
    // Exactly one such line, so the window the result belongs to writes none.
    EXPECT_EQ(linesContaining("Received signal from different device."), 1);
}

// A request for a device the provider does not know fails before the
// page's call returns.
TEST_F(RelayTest, a_write_to_an_unknown_device_fails_before_the_call_returns)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    // Once the device is unregistered, the provider no longer knows it, so the write cannot be
    // sent.
    provider()->unregisterDevice(kDevice);
    EXPECT_EQ(page(window)
                  .run("JSObject.SLOT_writeToLocal('/U/0/a.bin', 'aGk=', true, false); "
                       "JSON.stringify(calls.splice(0))")
                  .toString(),
              R"([["SIGNAL_fail","","TC_NOT_FOUND, FILE_OPERATION_FAILED",""]])");
}

// The window without a device has no sync mode to switch; its reads go to
// the provider, which does not know device 0.
TEST_F(RelayTest, the_window_without_a_device_sends_no_sync_mode_and_its_reads_fail)
{
    DataSynchronizer* window = windowWithPage(0);
    ASSERT_NE(window, nullptr);
    page(window).run("JSObject.SLOT_startSync(); JSObject.SLOT_stopSync(true)");
    // Neither sync call reached the provider for device 0.
    EXPECT_TRUE(provider()->requests().isEmpty());
    // The read is still sent and fails the same way as a request for an unregistered device.
    EXPECT_EQ(page(window).run("JSObject.SLOT_readFromLocal('/a', true); JSON.stringify(calls.splice(0))").toString(),
              R"([["SIGNAL_fail","","TC_NOT_FOUND, FILE_OPERATION_FAILED",""]])");
}

// Progress carries no device: every window's bridge gets it.
TEST_F(RelayTest, firmware_copy_progress_reaches_every_window)
{
    DataSynchronizer* mine = windowWithPage(kDevice);
    DataSynchronizer* other = windowWithPage(kOther);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(other, nullptr);
    QSignalSpy mineSpy(mine, SIGNAL(SIGNAL_fwUpdateProgress(int,int)));
    QSignalSpy otherSpy(other, SIGNAL(SIGNAL_fwUpdateProgress(int,int)));
    QSignalSpy writeSpy(other, SIGNAL(SIGNAL_fileWriteProgress(int,int)));
    // Progress carries no device record, and its GENERAL_ERROR flag does not keep it back.
    provider()->SIGNAL_fwUpdateProgress(3, 9, VantorLib::GENERAL_ERROR);
    provider()->SIGNAL_fileWriteProgress(1, 2, VantorLib::OK);
    ASSERT_EQ(mineSpy.size(), 1);
    ASSERT_EQ(otherSpy.size(), 1);
    // The window passes on only the step and the total, without the flag.
    EXPECT_EQ(otherSpy.first(), (QVariantList{3, 9}));
    // File write progress reaches the other window as well.
    ASSERT_EQ(writeSpy.size(), 1);
}
