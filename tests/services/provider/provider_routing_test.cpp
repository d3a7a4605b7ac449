// Request routing: every request slot of the provider, called by name with
// the argument types the executable's connections name, either reaches the
// device's worker and comes back as the provider's answer signal, or, for a
// device without a worker, is answered at once with its failure flags.
#include <QDir>
#include <QSignalSpy>
#include <gmock/gmock.h>

#include <functional>
#include <limits>
#include <vector>

#include "services/provider/provider_fixture.h"
#include "support/qt/QtPrinters.h"

using VantorLib::CPStateFlags;
using VantorLib::TCData;

namespace {

// One row of the routing table: the slot name used in traces, how to invoke it, which signal
// answers it, and what an unknown device's answer must carry.
struct Request {
    const char* slot;
    std::function<bool(QObject*, const TCData&)> call;  // by name, on the caller's thread
    const char* answer;      // SIGNAL() text; null when nothing answers
    int unknownDeviceFlags;  // of the answer for a device without a worker
    QVariantList values;     // the answer's arguments between record and flags
};

// Builds a capture-free lambda that takes the record as d, so every Q_ARG in the argument list can
// name it; Qt::DirectConnection runs the slot inside invokeMethod, and invokeMethod returns false
// when no slot with exactly these argument types exists, which the tests assert.
#define CALL(slot, ...)                                                                                   \
    [](QObject* p, [[maybe_unused]] const TCData& d) {                                                   \
        return QMetaObject::invokeMethod(p, slot, Qt::DirectConnection, __VA_ARGS__);                     \
    }

// Shared arguments for the file and directory rows; only their types matter for routing, since no
// row checks what the worker does with them.
const QString kPath = QStringLiteral("/U/0/20240101/E");
const QByteArray kBytes("\x08\x01", 2);
const QDateTime kTime(QDate(2024, 3, 5), QTime(9, 7, 3), Qt::UTC);

// Rebuilt on each call so every test walks its own copy; the rows are independent and their order
// matters only for trace readability.
std::vector<Request> requests()
{
    // Expected as the size argument of the getTCDirSize answer for an unknown device, unlike the
    // free-space and cleanup answers, which carry zero.
    const quint64 unknownSize = std::numeric_limits<quint64>::max();
    // A null answer (the two sync rows) means only the not-found log line is expected;
    // unknownDeviceFlags is compared as a plain int and values holds only the arguments between
    // the record and the flags.
    return {
        {"SLOT_readFile", CALL("SLOT_readFile", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_fileRead(VantorLib::TCData,QByteArray,VantorLib::CPStateFlags)), 0x18, {QByteArray()}},
        {"SLOT_writeFile",
         CALL("SLOT_writeFile", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath), Q_ARG(QByteArray, kBytes)),
         SIGNAL(SIGNAL_fileWrote(VantorLib::TCData,qint64,VantorLib::CPStateFlags)), 0x18, {qint64(0)}},
        {"SLOT_writeOfflineFileToTC",
         CALL("SLOT_writeOfflineFileToTC", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QStringLiteral("a.map")),
              Q_ARG(QString, kPath), Q_ARG(QByteArray, kBytes)),
         SIGNAL(SIGNAL_fileWrote(VantorLib::TCData,qint64,VantorLib::CPStateFlags)), 0x18, {qint64(0)}},
        {"SLOT_mergeFile",
         CALL("SLOT_mergeFile", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath), Q_ARG(QByteArray, kBytes)),
         SIGNAL(SIGNAL_fileMerged(VantorLib::TCData,VantorLib::CPStateFlags)), 0x18, {}},
        {"SLOT_getTimestamp", CALL("SLOT_getTimestamp", Q_ARG(VantorLib::TCData, d)),
         SIGNAL(SIGNAL_timestampReceived(VantorLib::TCData,QDateTime,VantorLib::CPStateFlags)), 0x208, {QDateTime()}},
        {"SLOT_getCurrentUserData", CALL("SLOT_getCurrentUserData", Q_ARG(VantorLib::TCData, d)),
         SIGNAL(SIGNAL_currentUserDataReceived(VantorLib::TCData,QString,quint32,quint64,VantorLib::CPStateFlags)),
         0x408, {QString(), 0u, 0ull}},
        {"SLOT_getSubdirectories", CALL("SLOT_getSubdirectories", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_subdirectoriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), 0x108,
         {QStringList()}},
        {"SLOT_getSubdirectoriesWithoutFile",
         CALL("SLOT_getSubdirectoriesWithoutFile", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath),
              Q_ARG(QString, QStringLiteral("ID.BPB"))),
         SIGNAL(SIGNAL_subdirectoriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), 0x108,
         {QStringList()}},
        {"SLOT_getDailySubdirectoriesWithoutFile",
         CALL("SLOT_getDailySubdirectoriesWithoutFile", Q_ARG(VantorLib::TCData, d),
              Q_ARG(QString, QStringLiteral("/U/0/[YYYYMMDD]/E")), Q_ARG(QString, QStringLiteral("ID.BPB"))),
         SIGNAL(SIGNAL_subdirectoriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), 0x108,
         {QStringList()}},
        {"SLOT_getDailySubdirectoriesWithoutFile (no file name)",
         CALL("SLOT_getDailySubdirectoriesWithoutFile", Q_ARG(VantorLib::TCData, d),
              Q_ARG(QString, QStringLiteral("/U/0/[YYYYMMDD]/E"))),
         SIGNAL(SIGNAL_subdirectoriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), 0x108,
         {QStringList()}},
        {"SLOT_getDailyEntries",
         CALL("SLOT_getDailyEntries", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QStringLiteral("/U/0/[YYYYMMDD]/"))),
         SIGNAL(SIGNAL_getDailyEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), 0x108,
         {QStringList()}},
        {"SLOT_getCalendarEntries",
         CALL("SLOT_getCalendarEntries", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QStringLiteral("/U/0/")),
              Q_ARG(QString, QStringLiteral("YYYYMMDD")), Q_ARG(QString, QString())),
         SIGNAL(SIGNAL_getCalendarEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), 0x108,
         {QStringList()}},
        {"SLOT_cancel", CALL("SLOT_cancel", Q_ARG(VantorLib::TCData, d)),
         SIGNAL(SIGNAL_cancelled(VantorLib::TCData,VantorLib::CPStateFlags)), 0x20008, {}},
        {"SLOT_doReset", CALL("SLOT_doReset", Q_ARG(VantorLib::TCData, d), Q_ARG(bool, false), Q_ARG(bool, true)),
         SIGNAL(SIGNAL_cancelled(VantorLib::TCData,VantorLib::CPStateFlags)), 0x1000008, {}},
        {"SLOT_startSync", CALL("SLOT_startSync", Q_ARG(VantorLib::TCData, d)), nullptr, 0, {}},
        {"SLOT_stopSync", CALL("SLOT_stopSync", Q_ARG(VantorLib::TCData, d), Q_ARG(bool, true)), nullptr, 0, {}},
        {"SLOT_setTCTimes",
         CALL("SLOT_setTCTimes", Q_ARG(VantorLib::TCData, d), Q_ARG(QDateTime, kTime), Q_ARG(bool, true),
              Q_ARG(QDateTime, kTime), Q_ARG(qint32, 120)),
         SIGNAL(SIGNAL_tcTimesSet(VantorLib::TCData,VantorLib::CPStateFlags)), 0xA, {}},
        {"SLOT_getTCTimes", CALL("SLOT_getTCTimes", Q_ARG(VantorLib::TCData, d)),
         SIGNAL(SIGNAL_tcTimesGet(VantorLib::TCData,QDateTime,QDateTime,VantorLib::CPStateFlags)), 0xA,
         {QDateTime(), QDateTime()}},
        {"SLOT_generateChallengeToken",
         CALL("SLOT_generateChallengeToken", Q_ARG(VantorLib::TCData, d), Q_ARG(quint32, 1u),
              Q_ARG(QByteArray, QByteArray(32, 'a'))),
         SIGNAL(SIGNAL_challengeTokenReceived(VantorLib::TCData,QString,VantorLib::CPStateFlags)), 0x400008,
         {QString()}},
        {"SLOT_updateFW",
         CALL("SLOT_updateFW", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QStringLiteral("fw.zip")),
              Q_ARG(bool, false)),
         SIGNAL(SIGNAL_firmwareUpdated(VantorLib::TCData,VantorLib::CPStateFlags)), 0x800008, {}},
        {"SLOT_ADB_enable", CALL("SLOT_ADB_enable", Q_ARG(VantorLib::TCData, d), Q_ARG(bool, true)),
         SIGNAL(SIGNAL_ADB_enableComplete(VantorLib::TCData,bool,VantorLib::CPStateFlags)), 0x800008, {true}},
        {"SLOT_KFTP_installUpdate",
         CALL("SLOT_KFTP_installUpdate", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QStringLiteral("fw.zip")),
              Q_ARG(bool, true)),
         SIGNAL(SIGNAL_KFTP_installUpdateComplete(VantorLib::TCData,VantorLib::CPStateFlags)), 0x800008, {}},
        {"SLOT_copyFirmwareData",
         CALL("SLOT_copyFirmwareData", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QStringLiteral("SYS"))),
         SIGNAL(SIGNAL_firmwareDataCopied(VantorLib::TCData,VantorLib::CPStateFlags)), 0x800008, {}},
        {"SLOT_removeFile", CALL("SLOT_removeFile", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_fileRemoved(VantorLib::TCData,VantorLib::CPStateFlags)), 0x18, {}},
        {"SLOT_createDirectory", CALL("SLOT_createDirectory", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_directoryCreated(VantorLib::TCData,VantorLib::CPStateFlags)), 0x18, {}},
        {"SLOT_removeDirectory", CALL("SLOT_removeDirectory", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_directoryRemoved(VantorLib::TCData,VantorLib::CPStateFlags)), 0x18, {}},
        {"SLOT_removeEntry", CALL("SLOT_removeEntry", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_entryRemoved(VantorLib::TCData,VantorLib::CPStateFlags)), 0x18, {}},
        {"SLOT_removeEntries",
         CALL("SLOT_removeEntries", Q_ARG(VantorLib::TCData, d), Q_ARG(QStringList, QStringList{kPath})),
         SIGNAL(SIGNAL_entriesRemoved(VantorLib::TCData,VantorLib::CPStateFlags)), 0x18, {}},
        {"SLOT_getFreeSpace", CALL("SLOT_getFreeSpace", Q_ARG(VantorLib::TCData, d)),
         SIGNAL(SIGNAL_freeSpaceReceived(VantorLib::TCData,quint64,VantorLib::CPStateFlags)), 0x18, {0ull}},
        {"SLOT_cleanupDisk", CALL("SLOT_cleanupDisk", Q_ARG(VantorLib::TCData, d), Q_ARG(quint64, 4096ull)),
         SIGNAL(SIGNAL_cleanupDone(VantorLib::TCData,quint64,VantorLib::CPStateFlags)), 0x18, {0ull}},
        {"SLOT_getTCDirSize", CALL("SLOT_getTCDirSize", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_tcDirSizeReceived(VantorLib::TCData,quint64,VantorLib::CPStateFlags)), 0x18, {unknownSize}},
        {"SLOT_doBackup",
         CALL("SLOT_doBackup", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QStringLiteral("[USER]/S")),
              Q_ARG(QString, QStringLiteral("20240101")), Q_ARG(QString, QStringLiteral("20240301"))),
         SIGNAL(SIGNAL_backupDone(VantorLib::TCData,QString,VantorLib::CPStateFlags)), 0x18, {QString()}},
        {"SLOT_revertBackup",
         CALL("SLOT_revertBackup", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QStringLiteral("/backup"))),
         SIGNAL(SIGNAL_backupRevertDone(VantorLib::TCData,VantorLib::CPStateFlags)), 0x18, {}},
        {"SLOT_getEntries", CALL("SLOT_getEntries", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QStringLiteral("/U"))),
         SIGNAL(SIGNAL_entriesReceived(VantorLib::TCData,VantorLib::TCEntryItem,VantorLib::CPStateFlags)),
         0x4000008, {QVariant::fromValue(VantorLib::TCEntryItem())}},
        {"SLOT_readBatteryStatus", CALL("SLOT_readBatteryStatus", Q_ARG(VantorLib::TCData, d)),
         SIGNAL(SIGNAL_batteryStatusReceived(VantorLib::TCData,int,VantorLib::CPStateFlags)), 0x4000008, {-1}},
    };
}

#undef CALL

// The slots above that the worker answers through a chained signal; the
// others (cancel, reset, sync, ADB) have no answer of a registered device.
bool answeredByWorker(const Request& request)
{
    // Slots whose answer signal is not awaited for the local device, even though several of them
    // name an answer for the unknown-device case.
    static const QStringList silent{"SLOT_cancel", "SLOT_doReset", "SLOT_startSync", "SLOT_stopSync",
                                    "SLOT_ADB_enable"};
    // Both conditions are needed: SLOT_cancel names SIGNAL_cancelled, so it passes the first test
    // but is rejected by the list, and the worker test does not wait for it.
    return request.answer && !silent.contains(QLatin1String(request.slot));
}

// Answer values compared by content; an entry tree by its root and size.
QStringList texts(const QVariantList& values)
{
    // Turns each value into "type text" so a mismatch shows both type and content; for example, a
    // default QByteArray becomes "QByteArray " with empty text.
    QStringList result;
    for (const QVariant& value : values) {
        // An entry tree has no useful text form, so it is reduced to its root path and child
        // count; a default TCEntryItem and an empty answered tree therefore compare equal.
        if (value.canConvert<VantorLib::TCEntryItem>()) {
            const auto tree = qvariant_cast<VantorLib::TCEntryItem>(value);
            result.append(QStringLiteral("tree '%1' of %2").arg(tree.absolutePath()).arg(tree.childCount()));
        } else {
            result.append(QStringLiteral("%1 %2").arg(QLatin1String(value.typeName()), value.toString()));
        }
    }
    return result;
}

// Prefix of the log line written when a request names a device with no worker; the tests compare
// it exactly.
const char kNotFound[] = "Training computer not found with deviceId: ";

class provider_routing_test : public ProviderFixture {
protected:
    // Only deviceId and name come back checked in the answer; the other fields just fill the
    // constructor.
    const TCData unknown{kDevice, QStringLiteral("usb-9"), QStringLiteral("Elmra"), true, QStringLiteral("HID"),
                         QString(), QString(), QString(), QString(), QString(), VantorLib::OK};
};

}  // namespace

TEST_F(provider_routing_test, a_request_for_a_device_without_worker_is_answered_before_it_returns)
{
    // No device is created in this test, so every request goes down the no-worker path.
    Provider& p = startProvider();
    for (const Request& request : requests()) {
        SCOPED_TRACE(request.slot);
        // Remembers where the log ends so that only lines written by this request are compared.
        const int logFrom = log.lines().size();
        std::unique_ptr<QSignalSpy> answer;
        if (request.answer)
            answer = std::make_unique<QSignalSpy>(&p, request.answer);
        // An invalid spy means the row's SIGNAL text names no signal of the provider, so a typo in
        // the table fails here rather than as a missing answer.
        ASSERT_TRUE(!answer || answer->isValid());

        // True only if a slot with this name and these argument types exists; the second
        // getDailySubdirectoriesWithoutFile row checks that the two-argument form can also be
        // called by name.
        ASSERT_TRUE(request.call(&p, unknown));

        // Exactly one log line per request: the not-found prefix followed by the device id as
        // fixed text.
        EXPECT_EQ(log.messages().mid(logFrom), QStringList{kNotFound + QStringLiteral("0A1B2C3D")});
        if (!answer)
            continue;
        // Checked without waiting: the answer must already have been emitted when invokeMethod
        // returned.
        ASSERT_EQ(answer->count(), 1);
        const QVariantList call = answer->takeFirst();
        EXPECT_EQ(recordOf(call).deviceId(), kDevice);
        EXPECT_EQ(recordOf(call).name(), QStringLiteral("usb-9"));
        // Compared as int so a mismatch prints the raw number from the table.
        EXPECT_EQ(int(flagsOf(call)), request.unknownDeviceFlags);
        // Drops the first argument (record) and the last (flags); for the five-argument
        // SIGNAL_currentUserDataReceived, mid(1, 3) keeps the QString, quint32 and quint64, which
        // are compared with {QString(), 0u, 0ull}.
        EXPECT_EQ(texts(call.mid(1, call.size() - 2)), texts(request.values));
    }
}

// SLOT_getTCData takes a bare id rather than a record, and its answer carries no record of the
// requested device.
TEST_F(provider_routing_test, the_record_query_for_an_unknown_id_answers_a_default_record)
{
    Provider& p = startProvider();
    QSignalSpy answer(&p, TC_DATA_RECEIVED);
    // A direct call, so the single answer is checked without waiting.
    ASSERT_TRUE(QMetaObject::invokeMethod(&p, "SLOT_getTCData", Qt::DirectConnection, Q_ARG(quint64, kDevice)));
    ASSERT_EQ(answer.count(), 1);
    // The answer is a default record, whose id is 0 and whose state is TC_NOT_FOUND, rather than a
    // record carrying kDevice.
    EXPECT_EQ(recordOf(answer.first()).deviceId(), 0u);
    EXPECT_EQ(recordOf(answer.first()).tcState(), VantorLib::TC_NOT_FOUND);
    EXPECT_EQ(flagsOf(answer.first()), CPStateFlags(VantorLib::TC_NOT_FOUND));
    // Here the id is appended as QString::number's decimal text, unlike the fixed text expected in
    // the routing test.
    EXPECT_EQ(log.messages().last(), kNotFound + QString::number(kDevice));
}

TEST_F(provider_routing_test, every_request_reaches_the_devices_worker_and_its_answer_comes_back)
{
    Provider& p = startProvider();
    // Creates the local device over the temp folder; the record it announces is what routes every
    // request below to that device's worker.
    p.SLOT_createLocalTC(QDir::tempPath());
    // The local device is announced asynchronously, so the test waits for it before reading its
    // record.
    ASSERT_TRUE(appeared->wait());
    const TCData local = recordOf(appeared->last());
    for (const Request& request : requests()) {
        SCOPED_TRACE(request.slot);
        std::unique_ptr<QueuedSignalSpy> answer;
        if (answeredByWorker(request))
            answer = std::make_unique<QueuedSignalSpy>(&p, request.answer);
        ASSERT_TRUE(!answer || answer->isValid());

        ASSERT_TRUE(request.call(&p, local));

        if (!answer)
            continue;
        // The worker answers through a queued path, so unlike the unknown-device test this waits
        // for the signal.
        ASSERT_TRUE(answer->wait());
        EXPECT_EQ(recordOf(answer->last()).deviceId(), VantorLib::LOCAL_DEVICE_DEVICEID);
        // An answer without TC_NOT_FOUND shows the request reached the worker and not the
        // no-worker path.
        EXPECT_FALSE(flagsOf(answer->last()).testFlag(VantorLib::TC_NOT_FOUND));
    }
    // Also covers the requests whose answers are not awaited: none of them may have logged the
    // not-found line.
    for (const QString& line : log.messages())
        EXPECT_FALSE(line.startsWith(QLatin1String(kNotFound))) << line.toStdString();
}

// Offline file requests take no device record; they reach a separate worker whose answers carry
// only data and flags.
TEST_F(provider_routing_test, offline_file_requests_reach_the_offline_storage_worker)
{
    Provider& p = startProvider();
    QueuedSignalSpy read(&p, SIGNAL(SIGNAL_offLineFileRead(QByteArray,VantorLib::CPStateFlags)));
    QueuedSignalSpy wrote(&p, SIGNAL(SIGNAL_offLineFileWrote(VantorLib::CPStateFlags)));
    QueuedSignalSpy exists(&p, SIGNAL(SIGNAL_offLineFileExists(VantorLib::CPStateFlags)));
    ASSERT_TRUE(read.isValid() && wrote.isValid() && exists.isValid());

    // A resource path, so the read succeeds without any file on disk.
    ASSERT_TRUE(QMetaObject::invokeMethod(&p, "SLOT_readOfflineFile", Qt::DirectConnection,
                                          Q_ARG(QString, QStringLiteral(":/resources/config.xml"))));
    // Written under the temp data path so the test leaves nothing in the working directory.
    const QString written = VantorLib::Common::getTempFilesDataPath() + QStringLiteral("/resources/0/a.txt");
    ASSERT_TRUE(QMetaObject::invokeMethod(&p, "SLOT_writeOfflineFile", Qt::DirectConnection,
                                          Q_ARG(QString, written), Q_ARG(QByteArray, kBytes)));
    // A path that does not exist, so its answer must carry FILE_OR_DIR_NOT_FOUND rather than OK.
    ASSERT_TRUE(QMetaObject::invokeMethod(&p, "SLOT_isOfflineFile", Qt::DirectConnection,
                                          Q_ARG(QString, QStringLiteral("/none.txt"))));

    // The three waits short-circuit: a missed answer stops the check at that spy.
    ASSERT_TRUE(read.wait() && wrote.wait() && exists.wait());
    EXPECT_EQ(flagsOf(read.last()), CPStateFlags(VantorLib::OK));
    // The first argument is the file content; finding "<config" shows the actual resource was
    // read.
    EXPECT_TRUE(read.last().value(0).toByteArray().contains("<config"));
    EXPECT_EQ(flagsOf(wrote.last()), CPStateFlags(VantorLib::OK));
    EXPECT_EQ(flagsOf(exists.last()), CPStateFlags(VantorLib::FILE_OR_DIR_NOT_FOUND));
}
