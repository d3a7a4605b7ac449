// The worker's interface as the connection provider reaches it: every slot
// by name with the argument types of the provider's queued invocations,
// every result signal by the signature of the provider's chains, each
// answer once and carrying the request's record.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "services/worker/worker_fixture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/QueuedSignalSpy.h"

using VantorLib::TCData;

namespace {

// One slot of the worker. It holds the slot name for failure messages, a callable that queues the
// call with the request's record, the answer signal's text, and whether the answer's first
// argument is a record.
struct Request {
    const char* slot;
    std::function<bool(QObject*, const TCData&)> invoke;
    const char* answer;  // SIGNAL() text; null when the slot answers nothing
    bool carriesRecord;
};

// Builds a lambda with no captures that queues the slot by name with the given Q_ARGs. Its record
// parameter is named so the arguments can refer to it, and marked maybe_unused for slots whose
// arguments never use it. Values used inside must be globals or literals, since nothing can be
// captured.
#define INVOKE(slot, ...)                                                                         \
    [](QObject* w, [[maybe_unused]] const TCData& d) {                                           \
        return QMetaObject::invokeMethod(w, slot, Qt::QueuedConnection, __VA_ARGS__);           \
    }

// Namespace-scope constants, so INVOKE lambdas can use them without capturing.
const QString kPath = QStringLiteral("/U/0");
// Built with an explicit size of 2, so the array holds exactly the two given bytes.
const QByteArray kBytes("\x08\x01", 2);

// One entry per slot the provider invokes, with argument types that match the slot's declaration,
// or invokeMethod fails. The test checks only that each request answers once and with which
// record, so the values need only have the right types.
std::vector<Request> requests()
{
    // Taken once and captured by value by the SLOT_setTCTimes lambda.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return {
        {"SLOT_readFile", INVOKE("SLOT_readFile", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_fileRead(VantorLib::TCData,QByteArray,VantorLib::CPStateFlags)), true},
        {"SLOT_writeFile",
         INVOKE("SLOT_writeFile", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath), Q_ARG(QByteArray, kBytes)),
         SIGNAL(SIGNAL_fileWrote(VantorLib::TCData,qint64,VantorLib::CPStateFlags)), true},
        {"SLOT_writeOfflineFileToTC",
         INVOKE("SLOT_writeOfflineFileToTC", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath),
                Q_ARG(QString, kPath), Q_ARG(QByteArray, kBytes)),
         SIGNAL(SIGNAL_fileWrote(VantorLib::TCData,qint64,VantorLib::CPStateFlags)), true},
        {"SLOT_mergeFile",
         INVOKE("SLOT_mergeFile", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath), Q_ARG(QByteArray, kBytes)),
         SIGNAL(SIGNAL_fileMerged(VantorLib::TCData,VantorLib::CPStateFlags)), true},
        {"SLOT_getTimestamp", INVOKE("SLOT_getTimestamp", Q_ARG(VantorLib::TCData, d)),
         SIGNAL(SIGNAL_timestampReceived(VantorLib::TCData,QDateTime,VantorLib::CPStateFlags)), true},
        {"SLOT_getCurrentUserData", INVOKE("SLOT_getCurrentUserData", Q_ARG(VantorLib::TCData, d)),
         SIGNAL(SIGNAL_currentUserDataReceived(VantorLib::TCData,QString,quint32,quint64,VantorLib::CPStateFlags)),
         true},
        {"SLOT_getSubdirectories",
         INVOKE("SLOT_getSubdirectories", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_subdirectoriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), true},
        {"SLOT_getSubdirectoriesWithoutFile",
         INVOKE("SLOT_getSubdirectoriesWithoutFile", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath),
                Q_ARG(QString, QStringLiteral("ID.BPB"))),
         SIGNAL(SIGNAL_subdirectoriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), true},
        {"SLOT_getDailySubdirectoriesWithoutFile",
         INVOKE("SLOT_getDailySubdirectoriesWithoutFile", Q_ARG(VantorLib::TCData, d),
                Q_ARG(QString, QStringLiteral("/U/0/[YYYYMMDD]/ACT")), Q_ARG(QString, QString())),
         SIGNAL(SIGNAL_subdirectoriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), true},
        {"SLOT_getDailyEntries",
         INVOKE("SLOT_getDailyEntries", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QStringLiteral("/U/0/[YYYYMMDD]/"))),
         SIGNAL(SIGNAL_getDailyEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), true},
        {"SLOT_getCalendarEntries",
         INVOKE("SLOT_getCalendarEntries", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath),
                Q_ARG(QString, QStringLiteral("YYYYMMDD")), Q_ARG(QString, QString())),
         SIGNAL(SIGNAL_getCalendarEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags)), true},
        {"SLOT_reset",
         INVOKE("SLOT_reset", Q_ARG(VantorLib::TCData, d), Q_ARG(bool, false), Q_ARG(bool, false)), nullptr,
         false},
        {"SLOT_startSync", [](QObject* w, const TCData&) {
             // SLOT_startSync takes no arguments and answers nothing, so its entry has no signal.
             return QMetaObject::invokeMethod(w, "SLOT_startSync", Qt::QueuedConnection);
         }, nullptr, false},
        {"SLOT_stopSync", [](QObject* w, const TCData&) {
             // SLOT_stopSync takes only a bool and answers nothing.
             return QMetaObject::invokeMethod(w, "SLOT_stopSync", Qt::QueuedConnection, Q_ARG(bool, true));
         }, nullptr, false},
        {"SLOT_setTCTimes",
         [now](QObject* w, const TCData& d) {
             // Written out by hand because it needs `now`, and the INVOKE lambdas capture nothing.
             return QMetaObject::invokeMethod(w, "SLOT_setTCTimes", Qt::QueuedConnection,
                                              Q_ARG(VantorLib::TCData, d), Q_ARG(QDateTime, now), Q_ARG(bool, true),
                                              Q_ARG(QDateTime, now), Q_ARG(qint32, 120));
         },
         SIGNAL(SIGNAL_tcTimesSet(VantorLib::TCData,VantorLib::CPStateFlags)), true},
        {"SLOT_getTCTimes", INVOKE("SLOT_getTCTimes", Q_ARG(VantorLib::TCData, d)),
         SIGNAL(SIGNAL_tcTimesGet(VantorLib::TCData,QDateTime,QDateTime,VantorLib::CPStateFlags)), true},
        {"SLOT_generateChallengeToken",
         INVOKE("SLOT_generateChallengeToken", Q_ARG(VantorLib::TCData, d), Q_ARG(quint32, 0u),
                Q_ARG(QByteArray, QByteArray(32, '0'))),
         SIGNAL(SIGNAL_challengeTokenReceived(VantorLib::TCData,QString,VantorLib::CPStateFlags)), true},
        {"SLOT_updateFW",
         INVOKE("SLOT_updateFW", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QStringLiteral("/none/update.zip")),
                Q_ARG(bool, false)),
         SIGNAL(SIGNAL_firmwareUpdated(VantorLib::TCData,VantorLib::CPStateFlags)), true},
        {"SLOT_ADB_enable", INVOKE("SLOT_ADB_enable", Q_ARG(VantorLib::TCData, d), Q_ARG(bool, true)),
         SIGNAL(SIGNAL_ADBenableCompleted(VantorLib::TCData,bool,VantorLib::CPStateFlags)), true},
        {"SLOT_KFTP_installUpdate",
         INVOKE("SLOT_KFTP_installUpdate", Q_ARG(VantorLib::TCData, d),
                Q_ARG(QString, QStringLiteral("/none/update.zip")), Q_ARG(bool, false)),
         SIGNAL(SIGNAL_KFTP_installUpdateCompleted(VantorLib::TCData,VantorLib::CPStateFlags)), true},
        {"SLOT_copyFWData", INVOKE("SLOT_copyFWData", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_fwDataCopied(VantorLib::TCData,VantorLib::CPStateFlags)), true},
        {"SLOT_removeFile", INVOKE("SLOT_removeFile", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_fileRemoved(VantorLib::TCData,VantorLib::CPStateFlags)), true},
        {"SLOT_createDirectory", INVOKE("SLOT_createDirectory", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_directoryCreated(VantorLib::TCData,VantorLib::CPStateFlags)), true},
        {"SLOT_removeDirectory", INVOKE("SLOT_removeDirectory", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_directoryRemoved(VantorLib::TCData,VantorLib::CPStateFlags)), true},
        {"SLOT_removeEntry", INVOKE("SLOT_removeEntry", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_entryRemoved(VantorLib::TCData,VantorLib::CPStateFlags)), true},
        {"SLOT_removeEntries",
         INVOKE("SLOT_removeEntries", Q_ARG(VantorLib::TCData, d), Q_ARG(QStringList, QStringList{kPath})),
         SIGNAL(SIGNAL_entriesRemoved(VantorLib::TCData,VantorLib::CPStateFlags)), true},
        {"SLOT_getFreeSpace", INVOKE("SLOT_getFreeSpace", Q_ARG(VantorLib::TCData, d)),
         SIGNAL(SIGNAL_freeSpaceReceived(VantorLib::TCData,quint64,VantorLib::CPStateFlags)), true},
        {"SLOT_cleanupDisk", INVOKE("SLOT_cleanupDisk", Q_ARG(VantorLib::TCData, d), Q_ARG(quint64, 4096u)),
         SIGNAL(SIGNAL_cleanupDone(VantorLib::TCData,quint64,VantorLib::CPStateFlags)), true},
        {"SLOT_getTCDirSize", INVOKE("SLOT_getTCDirSize", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_tcDirSizeReceived(VantorLib::TCData,quint64,VantorLib::CPStateFlags)), true},
        {"SLOT_doBackup",
         INVOKE("SLOT_doBackup", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QString()), Q_ARG(QString, QString()),
                Q_ARG(QString, QString())),
         SIGNAL(SIGNAL_backupDone(VantorLib::TCData,QString,VantorLib::CPStateFlags)), true},
        {"SLOT_revertBackup", INVOKE("SLOT_revertBackup", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, QString())),
         SIGNAL(SIGNAL_backupRevertDone(VantorLib::TCData,VantorLib::CPStateFlags)), true},
        {"SLOT_getEntries", INVOKE("SLOT_getEntries", Q_ARG(VantorLib::TCData, d), Q_ARG(QString, kPath)),
         SIGNAL(SIGNAL_entriesReceived(VantorLib::TCData,VantorLib::TCEntryItem,VantorLib::CPStateFlags)), true},
        {"SLOT_readBatteryStatus", INVOKE("SLOT_readBatteryStatus", Q_ARG(VantorLib::TCData, d)),
         SIGNAL(SIGNAL_batteryStatusReceived(VantorLib::TCData,int,VantorLib::CPStateFlags)), true},
        {"SLOT_readOfflineFile", INVOKE("SLOT_readOfflineFile", Q_ARG(QString, QStringLiteral("/none.json"))),
         SIGNAL(SIGNAL_offLineFileRead(QByteArray,VantorLib::CPStateFlags)), false},
        {"SLOT_writeOfflineFile",
         INVOKE("SLOT_writeOfflineFile", Q_ARG(QString, QStringLiteral("none.json")), Q_ARG(QByteArray, kBytes)),
         SIGNAL(SIGNAL_offLineFileWrote(VantorLib::CPStateFlags)), false},
        {"SLOT_isOfflineFile", INVOKE("SLOT_isOfflineFile", Q_ARG(QString, QStringLiteral("/none.json"))),
         SIGNAL(SIGNAL_offLineFileExists(VantorLib::CPStateFlags)), false},
    };
}

// The worker signals the provider passes on, and the three it does not
// chain from device workers but declares all the same.
const char* const kChainedSignals[] = {
    SIGNAL(SIGNAL_TCDataReceived(VantorLib::TCData,VantorLib::CPStateFlags)),
    SIGNAL(SIGNAL_fwUpdateProgress(int,int,VantorLib::CPStateFlags)),
    SIGNAL(SIGNAL_fileWriteProgress(int,int,VantorLib::CPStateFlags)),
    SIGNAL(SIGNAL_TCExported(VantorLib::TCData,VantorLib::CPStateFlags)),
    SIGNAL(SIGNAL_usbDebugInterfaceStarted(VantorLib::TCData,VantorLib::CPStateFlags)),
    SIGNAL(SIGNAL_usbDebugInterfaceStopped(VantorLib::TCData,VantorLib::CPStateFlags)),
    SIGNAL(SIGNAL_hidRequestSent(VantorLib::TCData,int,QByteArray,int,VantorLib::CPStateFlags)),
    SIGNAL(SIGNAL_hidRequestCancelled(VantorLib::TCData,VantorLib::CPStateFlags)),
    SIGNAL(SIGNAL_hidAdvertisementReceived(VantorLib::TCData,int,QByteArray,VantorLib::CPStateFlags)),
};

// Adds nothing to the fixture; it only groups these tests under their own name.
class worker_interface_test : public WorkerFixture {};

}  // namespace

TEST_F(worker_interface_test, every_request_answers_once_with_the_requests_record)
{
    // The worker is built with the fixture's record, whose model is "Elmra".
    startWorker();
    // Not the worker's own record: the answers must carry this one.
    const TCData request(kDeviceId, QStringLiteral("page"), QStringLiteral("from the page"), false,
                         QStringLiteral("TCP"), QString(), QString(), QString(), QString(), QString(),
                         VantorLib::TC_NOT_FOUND);
    // Built once, so the spies and the invocations below walk the same list in the same order.
    const std::vector<Request> all = requests();
    // Spies are made before any call is queued, so no answer can be missed. Slots that answer
    // nothing get a null entry, which keeps the indexes in step with `all`.
    std::vector<std::unique_ptr<QueuedSignalSpy>> answers;
    for (const Request& r : all) {
        answers.push_back(r.answer ? std::make_unique<QueuedSignalSpy>(worker.get(), r.answer) : nullptr);
        // isValid is false when the worker has no signal with this exact signature, which catches
        // a mismatch with the provider's chains.
        ASSERT_TRUE(!answers.back() || answers.back()->isValid()) << r.answer;
    }
    // Every request is only queued here; none runs until the event loop turns during the wait
    // below.
    for (const Request& r : all)
        ASSERT_TRUE(r.invoke(worker.get(), request)) << r.slot;
    // The worker answers in order: once this last answer is in, all are.
    QueuedSignalSpy last(worker.get(), SIGNAL(SIGNAL_TCDataReceived(VantorLib::TCData,VantorLib::CPStateFlags)));
    ASSERT_TRUE(QMetaObject::invokeMethod(worker.get(), "SLOT_getTCData", Qt::QueuedConnection));
    // Waiting for the record answer turns the loop, and the queued requests run first in the order
    // they were queued.
    ASSERT_TRUE(last.wait(1));

    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!answers[i])
            continue;
        const Request& r = all[i];
        // Requests that answer on one signal together see each other's answers.
        const int sharing = int(std::count_if(all.begin(), all.end(), [&](const Request& other) {
            // The text is compared, not the pointer, because each SIGNAL() use is its own string.
            return other.answer && qstrcmp(other.answer, r.answer) == 0;
        }));
        EXPECT_EQ(answers[i]->count(), sharing) << r.slot;
        // Only the model is compared: "from the page" differs from the worker's own "Elmra", so a
        // match shows the answer carries the request's record. On a shared signal this checks the
        // last answer.
        if (r.carriesRecord) {
            EXPECT_EQ(answers[i]->last().value(0).value<TCData>().model(), request.model()) << r.slot;
        }
    }
}

TEST_F(worker_interface_test, the_other_signals_are_declared_for_the_chains)
{
    startWorker();
    // Only the declaration is checked: a spy on a signature the worker lacks is not valid.
    for (const char* signal : kChainedSignals)
        EXPECT_TRUE(QueuedSignalSpy(worker.get(), signal).isValid()) << signal;
}
