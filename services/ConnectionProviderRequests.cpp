// The provider's request slots: each names the worker slot it reaches, with
// its arguments, and the answer for a device that cannot take it (the
// operation's failure bit with the cause).
#include <limits>

#include "ConnectionProvider.h"
#include "ConnectionProviderPrivate.h"

namespace VantorLib {

namespace {

// Requests with no answer of their own: the log line is all.
void noAnswer(CPStateFlags)
{
}

}  // namespace

// The worker is chosen by deviceId alone and its slot gets no arguments; an unknown id is logged
// in decimal, unlike the hexadecimal of the TCData requests, and answered with an empty record and
// the bare cause.
void ConnectionProvider::SLOT_getTCData(quint64 deviceId)
{
    d->route(deviceId, QString::number(deviceId), {"SLOT_getTCData", {}},
             [&](CPStateFlags cause) { emit SIGNAL_TCDataReceived(TCData(), cause); });
}

void ConnectionProvider::SLOT_readFile(TCData data, QString file)
{
    // route runs the answer, if at all, before it returns, so capturing data and the Q_ARG
    // references to the parameters by reference stays valid; the queued invoke copies the
    // arguments into the worker's event. Example: an unknown device yields SIGNAL_fileRead with an
    // empty array and FILE_OPERATION_FAILED | TC_NOT_FOUND.
    d->route(data, {"SLOT_readFile", {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, file)}},
             [&](CPStateFlags cause) { emit SIGNAL_fileRead(data, QByteArray(), FILE_OPERATION_FAILED | cause); });
}

void ConnectionProvider::SLOT_writeFile(TCData data, QString file, QByteArray fileData)
{
    d->route(data,
             {"SLOT_writeFile",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, file), Q_ARG(QByteArray, fileData)}},
             [&](CPStateFlags cause) { emit SIGNAL_fileWrote(data, 0, FILE_OPERATION_FAILED | cause); });
}

// Four arguments reach the worker, and a failure is answered through the same SIGNAL_fileWrote as
// SLOT_writeFile, with zero written.
void ConnectionProvider::SLOT_writeOfflineFileToTC(TCData data, QString source, QString file, QByteArray fileData)
{
    d->route(data,
             {"SLOT_writeOfflineFileToTC",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, source), Q_ARG(QString, file),
               Q_ARG(QByteArray, fileData)}},
             [&](CPStateFlags cause) { emit SIGNAL_fileWrote(data, 0, FILE_OPERATION_FAILED | cause); });
}

// A worker that does not take the call gives FILE_OPERATION_FAILED | GENERAL_ERROR here, after the
// log line naming the slot.
void ConnectionProvider::SLOT_mergeFile(TCData data, QString file, QByteArray fileData)
{
    d->route(data,
             {"SLOT_mergeFile",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, file), Q_ARG(QByteArray, fileData)}},
             [&](CPStateFlags cause) { emit SIGNAL_fileMerged(data, FILE_OPERATION_FAILED | cause); });
}

void ConnectionProvider::SLOT_getTimestamp(TCData data)
{
    // A failure carries a null QDateTime with the GET_TIMESTAMP_FAILED bit.
    d->route(data, {"SLOT_getTimestamp", {Q_ARG(VantorLib::TCData, data)}}, [&](CPStateFlags cause) {
        emit SIGNAL_timestampReceived(data, QDateTime(), GET_TIMESTAMP_FAILED | cause);
    });
}

void ConnectionProvider::SLOT_getCurrentUserData(TCData data)
{
    // The failure answer fills the user fields with an empty string and two zeros.
    d->route(data, {"SLOT_getCurrentUserData", {Q_ARG(VantorLib::TCData, data)}}, [&](CPStateFlags cause) {
        emit SIGNAL_currentUserDataReceived(data, QString(), 0, 0, GET_CURRENT_USER_DATA_FAILED | cause);
    });
}

// This and the next two subdirectory requests fail through the same signal and bit, so a listener
// cannot tell from the answer which one failed.
void ConnectionProvider::SLOT_getSubdirectories(TCData data, QString rootPath)
{
    d->route(data, {"SLOT_getSubdirectories", {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, rootPath)}},
             [&](CPStateFlags cause) {
                 emit SIGNAL_subdirectoriesReceived(data, QStringList(), GET_SUBDIRECTORIES_FAILED | cause);
             });
}

void ConnectionProvider::SLOT_getSubdirectoriesWithoutFile(TCData data, QString rootPath, QString fileName)
{
    d->route(data,
             {"SLOT_getSubdirectoriesWithoutFile",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, rootPath), Q_ARG(QString, fileName)}},
             [&](CPStateFlags cause) {
                 emit SIGNAL_subdirectoriesReceived(data, QStringList(), GET_SUBDIRECTORIES_FAILED | cause);
             });
}

// The daily variant reaches its own worker slot; only its failure answer is shared with
// SLOT_getSubdirectories.
void ConnectionProvider::SLOT_getDailySubdirectoriesWithoutFile(TCData data, QString rootPath, QString fileName)
{
    d->route(data,
             {"SLOT_getDailySubdirectoriesWithoutFile",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, rootPath), Q_ARG(QString, fileName)}},
             [&](CPStateFlags cause) {
                 emit SIGNAL_subdirectoriesReceived(data, QStringList(), GET_SUBDIRECTORIES_FAILED | cause);
             });
}

void ConnectionProvider::SLOT_getDailyEntries(TCData data, QString rootPath)
{
    // The failure answer reuses GET_SUBDIRECTORIES_FAILED, although the signal differs.
    d->route(data, {"SLOT_getDailyEntries", {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, rootPath)}},
             [&](CPStateFlags cause) {
                 emit SIGNAL_getDailyEntriesReceived(data, QStringList(), GET_SUBDIRECTORIES_FAILED | cause);
             });
}

void ConnectionProvider::SLOT_getCalendarEntries(TCData data, QString rootPath, QString dateTypes,
                                                 QString subFolderPattern)
{
    // Four of the five argument places are used.
    d->route(data,
             {"SLOT_getCalendarEntries",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, rootPath), Q_ARG(QString, dateTypes),
               Q_ARG(QString, subFolderPattern)}},
             [&](CPStateFlags cause) {
                 emit SIGNAL_getCalendarEntriesReceived(data, QStringList(), GET_SUBDIRECTORIES_FAILED | cause);
             });
}

void ConnectionProvider::SLOT_cancel(TCData data)
{
    // Unlike the other requests this is not queued: the worker's cancel runs directly on this
    // thread under the direct-call mutex, so it can reach an operation that is already running.
    // The only answer is for a device with no worker, CANCEL_FAILED | TC_NOT_FOUND.
    d->cancel(data, [&](CPStateFlags cause) { emit SIGNAL_cancelled(data, CANCEL_FAILED | cause); });
}

void ConnectionProvider::SLOT_doReset(TCData data, bool sleep, bool do_factory_defaults)
{
    // The worker slot is named SLOT_reset, not after this request.
    d->route(data,
             {"SLOT_reset",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(bool, sleep), Q_ARG(bool, do_factory_defaults)}},
             [&](CPStateFlags cause) { emit SIGNAL_cancelled(data, FACTORYRESET_FAILED | cause); });
}

void ConnectionProvider::SLOT_startSync(TCData data)
{
    // noAnswer drops the cause, so a missing worker leaves only the log line; the worker slot gets
    // no arguments, not even the record.
    d->route(data, {"SLOT_startSync", {}}, &noAnswer);
}

void ConnectionProvider::SLOT_stopSync(TCData data, bool syncSuccess)
{
    // Only the flag is passed, without the record.
    d->route(data, {"SLOT_stopSync", {Q_ARG(bool, syncSuccess)}}, &noAnswer);
}

void ConnectionProvider::SLOT_setTCTimes(TCData data, QDateTime system, bool trusted, QDateTime local, int timezone)
{
    // All five argument places are taken, which is the most a WorkerCall holds; timezone travels
    // under the qint32 meta-type name.
    d->route(data,
             {"SLOT_setTCTimes",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(QDateTime, system), Q_ARG(bool, trusted),
               Q_ARG(QDateTime, local), Q_ARG(qint32, timezone)}},
             [&](CPStateFlags cause) { emit SIGNAL_tcTimesSet(data, GENERAL_ERROR | cause); });
}

void ConnectionProvider::SLOT_getTCTimes(TCData data)
{
    // Both times are null in the failure answer.
    d->route(data, {"SLOT_getTCTimes", {Q_ARG(VantorLib::TCData, data)}}, [&](CPStateFlags cause) {
        emit SIGNAL_tcTimesGet(data, QDateTime(), QDateTime(), GENERAL_ERROR | cause);
    });
}

void ConnectionProvider::SLOT_generateChallengeToken(TCData data, quint32 userId, QByteArray nonse)
{
    // The failure answer carries an empty token with the GET_CHALLENGE_TOKEN_FAILED bit.
    d->route(data,
             {"SLOT_generateChallengeToken",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(quint32, userId), Q_ARG(QByteArray, nonse)}},
             [&](CPStateFlags cause) {
                 emit SIGNAL_challengeTokenReceived(data, QString(), GET_CHALLENGE_TOKEN_FAILED | cause);
             });
}

void ConnectionProvider::SLOT_updateFW(TCData data, QString updateFile, bool makeRoom)
{
    // FW_UPDATE_FAILED is also the failure bit of the next three requests.
    d->route(data,
             {"SLOT_updateFW",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, updateFile), Q_ARG(bool, makeRoom)}},
             [&](CPStateFlags cause) { emit SIGNAL_firmwareUpdated(data, FW_UPDATE_FAILED | cause); });
}

// The worker's completion is not passed on: only a device without a worker
// is answered.
void ConnectionProvider::SLOT_ADB_enable(TCData data, bool enable)
{
    // The requested enable value is echoed in the failure answer.
    d->route(data, {"SLOT_ADB_enable", {Q_ARG(VantorLib::TCData, data), Q_ARG(bool, enable)}},
             [&](CPStateFlags cause) { emit SIGNAL_ADB_enableComplete(data, enable, FW_UPDATE_FAILED | cause); });
}

void ConnectionProvider::SLOT_KFTP_installUpdate(TCData data, QString updateFile, bool makeRoom)
{
    d->route(data,
             {"SLOT_KFTP_installUpdate",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, updateFile), Q_ARG(bool, makeRoom)}},
             [&](CPStateFlags cause) { emit SIGNAL_KFTP_installUpdateComplete(data, FW_UPDATE_FAILED | cause); });
}

void ConnectionProvider::SLOT_copyFirmwareData(TCData data, QString path)
{
    // The worker slot is named SLOT_copyFWData.
    d->route(data, {"SLOT_copyFWData", {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, path)}},
             [&](CPStateFlags cause) { emit SIGNAL_firmwareDataCopied(data, FW_UPDATE_FAILED | cause); });
}

void ConnectionProvider::SLOT_removeFile(TCData data, QString path)
{
    d->route(data, {"SLOT_removeFile", {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, path)}},
             [&](CPStateFlags cause) { emit SIGNAL_fileRemoved(data, FILE_OPERATION_FAILED | cause); });
}

void ConnectionProvider::SLOT_createDirectory(TCData data, QString path)
{
    d->route(data, {"SLOT_createDirectory", {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, path)}},
             [&](CPStateFlags cause) { emit SIGNAL_directoryCreated(data, FILE_OPERATION_FAILED | cause); });
}

void ConnectionProvider::SLOT_removeDirectory(TCData data, QString path)
{
    d->route(data, {"SLOT_removeDirectory", {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, path)}},
             [&](CPStateFlags cause) { emit SIGNAL_directoryRemoved(data, FILE_OPERATION_FAILED | cause); });
}

void ConnectionProvider::SLOT_removeEntry(TCData data, QString path)
{
    d->route(data, {"SLOT_removeEntry", {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, path)}},
             [&](CPStateFlags cause) { emit SIGNAL_entryRemoved(data, FILE_OPERATION_FAILED | cause); });
}

void ConnectionProvider::SLOT_removeEntries(TCData data, QStringList entryList)
{
    // The list travels under the QStringList meta-type name.
    d->route(data, {"SLOT_removeEntries", {Q_ARG(VantorLib::TCData, data), Q_ARG(QStringList, entryList)}},
             [&](CPStateFlags cause) { emit SIGNAL_entriesRemoved(data, FILE_OPERATION_FAILED | cause); });
}

void ConnectionProvider::SLOT_getFreeSpace(TCData data)
{
    // A failure reports zero free bytes.
    d->route(data, {"SLOT_getFreeSpace", {Q_ARG(VantorLib::TCData, data)}},
             [&](CPStateFlags cause) { emit SIGNAL_freeSpaceReceived(data, 0, FILE_OPERATION_FAILED | cause); });
}

void ConnectionProvider::SLOT_cleanupDisk(TCData data, quint64 requiredSpace)
{
    // A failure reports zero as the second value.
    d->route(data, {"SLOT_cleanupDisk", {Q_ARG(VantorLib::TCData, data), Q_ARG(quint64, requiredSpace)}},
             [&](CPStateFlags cause) { emit SIGNAL_cleanupDone(data, 0, FILE_OPERATION_FAILED | cause); });
}

void ConnectionProvider::SLOT_getTCDirSize(TCData data, QString rootPath)
{
    d->route(data, {"SLOT_getTCDirSize", {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, rootPath)}},
             [&](CPStateFlags cause) {
                 // The failure answer carries the largest quint64 as the size, rather than zero.
                 emit SIGNAL_tcDirSizeReceived(data, std::numeric_limits<quint64>::max(),
                                               FILE_OPERATION_FAILED | cause);
             });
}

void ConnectionProvider::SLOT_doBackup(TCData data, QString listOfDirs, QString from, QString to)
{
    // Three strings follow the record; a failure carries an empty string in place of the result.
    d->route(data,
             {"SLOT_doBackup",
              {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, listOfDirs), Q_ARG(QString, from),
               Q_ARG(QString, to)}},
             [&](CPStateFlags cause) { emit SIGNAL_backupDone(data, QString(), FILE_OPERATION_FAILED | cause); });
}

void ConnectionProvider::SLOT_revertBackup(TCData data, QString backupDir)
{
    d->route(data, {"SLOT_revertBackup", {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, backupDir)}},
             [&](CPStateFlags cause) { emit SIGNAL_backupRevertDone(data, FILE_OPERATION_FAILED | cause); });
}

void ConnectionProvider::SLOT_getEntries(TCData data, QString rootPath)
{
    d->route(data, {"SLOT_getEntries", {Q_ARG(VantorLib::TCData, data), Q_ARG(QString, rootPath)}},
             [&](CPStateFlags cause) {
                 // A failure carries a default TCEntryItem.
                 emit SIGNAL_entriesReceived(data, TCEntryItem(), GET_ENTRIES_FAILED | cause);
             });
}

void ConnectionProvider::SLOT_readBatteryStatus(TCData data)
{
    // A failure reports a charge of -1 and reuses GET_ENTRIES_FAILED.
    d->route(data, {"SLOT_readBatteryStatus", {Q_ARG(VantorLib::TCData, data)}},
             [&](CPStateFlags cause) { emit SIGNAL_batteryStatusReceived(data, -1, GET_ENTRIES_FAILED | cause); });
}

void ConnectionProvider::SLOT_readOfflineFile(QString file)
{
    // Offline requests never get TC_NOT_FOUND: routeOffline answers GENERAL_ERROR when there is no
    // offline worker or it does not take the call, and the answer carries the cause alone, with no
    // failure bit of its own.
    d->routeOffline({"SLOT_readOfflineFile", {Q_ARG(QString, file)}},
                    [&](CPStateFlags cause) { emit SIGNAL_offLineFileRead(QByteArray(), cause); });
}

void ConnectionProvider::SLOT_writeOfflineFile(QString file, QByteArray data)
{
    // The offline worker's own SIGNAL_offLineFileWrote is connected to this provider's signal, so
    // failure and success arrive on the same signal.
    d->routeOffline({"SLOT_writeOfflineFile", {Q_ARG(QString, file), Q_ARG(QByteArray, data)}},
                    [&](CPStateFlags cause) { emit SIGNAL_offLineFileWrote(cause); });
}

void ConnectionProvider::SLOT_isOfflineFile(QString file)
{
    d->routeOffline({"SLOT_isOfflineFile", {Q_ARG(QString, file)}},
                    [&](CPStateFlags cause) { emit SIGNAL_offLineFileExists(cause); });
}

void ConnectionProvider::SLOT_createLocalTC(QString rootPath)
{
    // Runs synchronously on the caller's thread: an existing local registration is taken out,
    // announced as gone and retired before the new worker, rooted at rootPath, is inserted,
    // started and announced.
    d->createLocalTC(rootPath);
}

}  // namespace VantorLib
