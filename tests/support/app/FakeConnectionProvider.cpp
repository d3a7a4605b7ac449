/*
 * Imitates the device connection provider for tests. Each slot appends its name and arguments to a
 * request log. Device requests then check the set of registered device ids: an unregistered id
 * gets its failure signal at once, while a registered one gets nothing, so the test supplies the
 * answer. The offline-file slots only record, and SLOT_createLocalTC registers and announces the
 * local device. The *FromThread methods emit device events from a short-lived thread that is
 * joined before they return. _mutex guards the registered set and the request log, and it is never
 * held while logging or emitting.
 */
#include "support/app/FakeConnectionProvider.h"

#include <limits>
#include <thread>

#include "Logger.h"
#include "MetaTypes.h"

using namespace VantorLib;

namespace {

// The answer flags for a device without a worker: the operation's failure bit and TC_NOT_FOUND.
CPStateFlags notFound(CPStateFlags failure = CPStateFlags())
{
    // With the default, empty failure argument the result is TC_NOT_FOUND alone, which is what
    // SLOT_getTCData sends.
    return failure | TC_NOT_FOUND;
}

// Shared flag sets for the failure bits that several slots answer with, built once at static
// initialisation.
const CPStateFlags kFileFailed = notFound(FILE_OPERATION_FAILED);
const CPStateFlags kListingFailed = notFound(GET_SUBDIRECTORIES_FAILED);
const CPStateFlags kFirmwareFailed = notFound(FW_UPDATE_FAILED);
const CPStateFlags kTimesFailed = notFound(GENERAL_ERROR);
const CPStateFlags kEntriesFailed = notFound(GET_ENTRIES_FAILED);

// Wraps the device record so that it can head a recorded argument list; a test reads it back with
// value<TCData>().
QVariant value(const TCData& data)
{
    return QVariant::fromValue(data);
}

}  // namespace

FakeConnectionProvider::FakeConnectionProvider(QObject* parent, const QString& offlineRoot)
    : QObject(parent), _offlineRoot(offlineRoot)
{
    // Registered before any signal can be emitted, because the signals from emitFromThread reach
    // receivers on other threads as queued calls, and those carry only registered types.
    registerMetaTypes();
}

FakeConnectionProvider::~FakeConnectionProvider() = default;

void FakeConnectionProvider::registerDevice(quint64 deviceId)
{
    // Registering an id twice, or removing one that is absent, leaves the set as it was.
    std::lock_guard<std::mutex> lock(_mutex);
    _registered.insert(deviceId);
}

void FakeConnectionProvider::unregisterDevice(quint64 deviceId)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _registered.remove(deviceId);
}

QList<FakeConnectionProvider::Request> FakeConnectionProvider::requests() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Returns a copy, so a test can go through it while slots keep appending.
    return _requests;
}

void FakeConnectionProvider::clearRequests()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _requests.clear();
}

void FakeConnectionProvider::emitFromThread(const std::function<void()>& emission)
{
    // The emission runs on a new thread, so Qt's automatic connection queues it to receivers
    // living on other threads. Joining makes the emission itself finish before return, but a
    // GUI-thread receiver runs only once its event loop turns.
    std::thread thread(emission);
    thread.join();
}

void FakeConnectionProvider::appearFromThread(const TCData& data)
{
    emitFromThread([this, data] { emit SIGNAL_TCAppeared(data); });
}

void FakeConnectionProvider::idleFromThread(const TCData& data)
{
    emitFromThread([this, data] { emit SIGNAL_TCIdling(data); });
}

void FakeConnectionProvider::disappearFromThread(const TCData& data)
{
    emitFromThread([this, data] { emit SIGNAL_TCDisappeared(data); });
}

void FakeConnectionProvider::batteryStatusFromThread(const TCData& data, int charge)
{
    emitFromThread([this, data, charge] { emit SIGNAL_TCBatteryStatus(data, charge); });
}

void FakeConnectionProvider::record(const char* slot, const QVariantList& arguments)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // The slot name is kept as given, decoded as Latin-1.
    _requests.append(Request{QString::fromLatin1(slot), arguments});
}

bool FakeConnectionProvider::hasNoWorker(const char* slot, const TCData& data, const QVariantList& arguments)
{
    // Recorded before the check, so requests for registered and unregistered devices appear alike
    // in requests(), with the device record first. For example, SLOT_readFile(d, "a") records slot
    // "SLOT_readFile" with arguments [d, "a"].
    record(slot, QVariantList{value(data)} + arguments);
    {
        // Locked only for the lookup; the lock is released before logging, and the caller emits
        // after return.
        std::lock_guard<std::mutex> lock(_mutex);
        if (_registered.contains(data.deviceId()))
            return false;
    }
    // The device id is logged in hex here, while SLOT_getTCData logs it as a decimal number.
    Logger::write(QStringLiteral("Training computer not found with deviceId: ") + data.deviceIdAsHexString());
    return true;
}

void FakeConnectionProvider::SLOT_getTCData(quint64 deviceId)
{
    // This slot has no device record, so only the bare id is recorded.
    record("SLOT_getTCData", {deviceId});
    // unique_lock so that it can be released before logging and emitting. A receiver connected
    // directly that calls back into a slot would otherwise block on the non-recursive mutex.
    std::unique_lock<std::mutex> lock(_mutex);
    if (_registered.contains(deviceId))
        return;
    lock.unlock();
    Logger::write(QStringLiteral("Training computer not found with deviceId: ") + QString::number(deviceId));
    // An empty record, since no device matched the id.
    emit SIGNAL_TCDataReceived(TCData(), notFound());
}

void FakeConnectionProvider::SLOT_readFile(TCData data, QString file)
{
    if (hasNoWorker("SLOT_readFile", data, {file}))
        emit SIGNAL_fileRead(data, QByteArray(), kFileFailed);
}

void FakeConnectionProvider::SLOT_writeFile(TCData data, QString file, QByteArray fileData)
{
    if (hasNoWorker("SLOT_writeFile", data, {file, fileData}))
        emit SIGNAL_fileWrote(data, 0, kFileFailed);
}

void FakeConnectionProvider::SLOT_writeOfflineFileToTC(TCData data, QString source, QString file, QByteArray fileData)
{
    if (hasNoWorker("SLOT_writeOfflineFileToTC", data, {source, file, fileData}))
        emit SIGNAL_fileWrote(data, 0, kFileFailed);
}

void FakeConnectionProvider::SLOT_mergeFile(TCData data, QString file, QByteArray fileData)
{
    if (hasNoWorker("SLOT_mergeFile", data, {file, fileData}))
        emit SIGNAL_fileMerged(data, kFileFailed);
}

void FakeConnectionProvider::SLOT_getTimestamp(TCData data)
{
    // Slots with a failure bit of their own build their flags inline rather than from the shared
    // sets.
    if (hasNoWorker("SLOT_getTimestamp", data, {}))
        emit SIGNAL_timestampReceived(data, QDateTime(), notFound(GET_TIMESTAMP_FAILED));
}

void FakeConnectionProvider::SLOT_getCurrentUserData(TCData data)
{
    if (hasNoWorker("SLOT_getCurrentUserData", data, {}))
        emit SIGNAL_currentUserDataReceived(data, QString(), 0, 0, notFound(GET_CURRENT_USER_DATA_FAILED));
}

void FakeConnectionProvider::SLOT_getSubdirectories(TCData data, QString rootPath)
{
    if (hasNoWorker("SLOT_getSubdirectories", data, {rootPath}))
        emit SIGNAL_subdirectoriesReceived(data, QStringList(), kListingFailed);
}

void FakeConnectionProvider::SLOT_getSubdirectoriesWithoutFile(TCData data, QString rootPath, QString fileName)
{
    if (hasNoWorker("SLOT_getSubdirectoriesWithoutFile", data, {rootPath, fileName}))
        emit SIGNAL_subdirectoriesReceived(data, QStringList(), kListingFailed);
}

void FakeConnectionProvider::SLOT_getDailySubdirectoriesWithoutFile(TCData data, QString rootPath, QString fileName)
{
    if (hasNoWorker("SLOT_getDailySubdirectoriesWithoutFile", data, {rootPath, fileName}))
        emit SIGNAL_subdirectoriesReceived(data, QStringList(), kListingFailed);
}

void FakeConnectionProvider::SLOT_getDailyEntries(TCData data, QString rootPath)
{
    if (hasNoWorker("SLOT_getDailyEntries", data, {rootPath}))
        emit SIGNAL_getDailyEntriesReceived(data, QStringList(), kListingFailed);
}

void FakeConnectionProvider::SLOT_getCalendarEntries(TCData data, QString rootPath, QString dateTypes,
                                                     QString subFolderPattern)
{
    if (hasNoWorker("SLOT_getCalendarEntries", data, {rootPath, dateTypes, subFolderPattern}))
        emit SIGNAL_getCalendarEntriesReceived(data, QStringList(), kListingFailed);
}

void FakeConnectionProvider::SLOT_cancel(TCData data)
{
    if (hasNoWorker("SLOT_cancel", data, {}))
        emit SIGNAL_cancelled(data, notFound(CANCEL_FAILED));
}

void FakeConnectionProvider::SLOT_doReset(TCData data, bool sleep, bool do_factory_defaults)
{
    // The reset request is answered on the cancel signal, with its own failure bit.
    if (hasNoWorker("SLOT_doReset", data, {sleep, do_factory_defaults}))
        emit SIGNAL_cancelled(data, notFound(FACTORYRESET_FAILED));
}

void FakeConnectionProvider::SLOT_startSync(TCData data)
{
    // Sync start and stop have no answer signal; for an unregistered device they only record and
    // log.
    hasNoWorker("SLOT_startSync", data, {});
}

void FakeConnectionProvider::SLOT_stopSync(TCData data, bool syncSuccess)
{
    hasNoWorker("SLOT_stopSync", data, {syncSuccess});
}

void FakeConnectionProvider::SLOT_setTCTimes(TCData data, QDateTime system, bool trusted, QDateTime local,
                                             qint32 timezone)
{
    if (hasNoWorker("SLOT_setTCTimes", data, {system, trusted, local, timezone}))
        emit SIGNAL_tcTimesSet(data, kTimesFailed);
}

void FakeConnectionProvider::SLOT_getTCTimes(TCData data)
{
    if (hasNoWorker("SLOT_getTCTimes", data, {}))
        emit SIGNAL_tcTimesGet(data, QDateTime(), QDateTime(), kTimesFailed);
}

void FakeConnectionProvider::SLOT_generateChallengeToken(TCData data, quint32 userId, QByteArray nonse)
{
    if (hasNoWorker("SLOT_generateChallengeToken", data, {userId, nonse}))
        emit SIGNAL_challengeTokenReceived(data, QString(), notFound(GET_CHALLENGE_TOKEN_FAILED));
}

void FakeConnectionProvider::SLOT_updateFW(TCData data, QString updateFile, bool makeRoom)
{
    if (hasNoWorker("SLOT_updateFW", data, {updateFile, makeRoom}))
        emit SIGNAL_firmwareUpdated(data, kFirmwareFailed);
}

void FakeConnectionProvider::SLOT_ADB_enable(TCData data, bool enable)
{
    // The answer repeats the requested enable value back to the receiver.
    if (hasNoWorker("SLOT_ADB_enable", data, {enable}))
        emit SIGNAL_ADB_enableComplete(data, enable, kFirmwareFailed);
}

void FakeConnectionProvider::SLOT_KFTP_installUpdate(TCData data, QString updateFile, bool makeRoom)
{
    if (hasNoWorker("SLOT_KFTP_installUpdate", data, {updateFile, makeRoom}))
        emit SIGNAL_KFTP_installUpdateComplete(data, kFirmwareFailed);
}

void FakeConnectionProvider::SLOT_copyFirmwareData(TCData data, QString path)
{
    if (hasNoWorker("SLOT_copyFirmwareData", data, {path}))
        emit SIGNAL_firmwareDataCopied(data, kFirmwareFailed);
}

void FakeConnectionProvider::SLOT_removeFile(TCData data, QString path)
{
    if (hasNoWorker("SLOT_removeFile", data, {path}))
        emit SIGNAL_fileRemoved(data, kFileFailed);
}

void FakeConnectionProvider::SLOT_createDirectory(TCData data, QString path)
{
    if (hasNoWorker("SLOT_createDirectory", data, {path}))
        emit SIGNAL_directoryCreated(data, kFileFailed);
}

void FakeConnectionProvider::SLOT_removeDirectory(TCData data, QString path)
{
    if (hasNoWorker("SLOT_removeDirectory", data, {path}))
        emit SIGNAL_directoryRemoved(data, kFileFailed);
}

void FakeConnectionProvider::SLOT_removeEntry(TCData data, QString path)
{
    if (hasNoWorker("SLOT_removeEntry", data, {path}))
        emit SIGNAL_entryRemoved(data, kFileFailed);
}

void FakeConnectionProvider::SLOT_removeEntries(TCData data, QStringList entryList)
{
    if (hasNoWorker("SLOT_removeEntries", data, {entryList}))
        emit SIGNAL_entriesRemoved(data, kFileFailed);
}

void FakeConnectionProvider::SLOT_getFreeSpace(TCData data)
{
    if (hasNoWorker("SLOT_getFreeSpace", data, {}))
        emit SIGNAL_freeSpaceReceived(data, 0, kFileFailed);
}

void FakeConnectionProvider::SLOT_cleanupDisk(TCData data, quint64 requiredSpace)
{
    if (hasNoWorker("SLOT_cleanupDisk", data, {requiredSpace}))
        emit SIGNAL_cleanupDone(data, 0, kFileFailed);
}

void FakeConnectionProvider::SLOT_getTCDirSize(TCData data, QString rootPath)
{
    // The directory size reports the largest quint64 on failure, where free space and cleanup
    // report 0.
    if (hasNoWorker("SLOT_getTCDirSize", data, {rootPath}))
        emit SIGNAL_tcDirSizeReceived(data, std::numeric_limits<quint64>::max(), kFileFailed);
}

void FakeConnectionProvider::SLOT_doBackup(TCData data, QString listOfDirs, QString from, QString to)
{
    if (hasNoWorker("SLOT_doBackup", data, {listOfDirs, from, to}))
        emit SIGNAL_backupDone(data, QString(), kFileFailed);
}

void FakeConnectionProvider::SLOT_revertBackup(TCData data, QString backupDir)
{
    if (hasNoWorker("SLOT_revertBackup", data, {backupDir}))
        emit SIGNAL_backupRevertDone(data, kFileFailed);
}

void FakeConnectionProvider::SLOT_getEntries(TCData data, QString rootPath)
{
    if (hasNoWorker("SLOT_getEntries", data, {rootPath}))
        emit SIGNAL_entriesReceived(data, TCEntryItem(), kEntriesFailed);
}

void FakeConnectionProvider::SLOT_readBatteryStatus(TCData data)
{
    // A charge of -1 goes with the failure.
    if (hasNoWorker("SLOT_readBatteryStatus", data, {}))
        emit SIGNAL_batteryStatusReceived(data, -1, kEntriesFailed);
}

void FakeConnectionProvider::SLOT_readOfflineFile(QString file)
{
    // Offline-folder requests only record: no registration check and no answer. The test emits the
    // SIGNAL_offLineFile* answers itself.
    record("SLOT_readOfflineFile", {file});
}

void FakeConnectionProvider::SLOT_writeOfflineFile(QString file, QByteArray data)
{
    record("SLOT_writeOfflineFile", {file, data});
}

void FakeConnectionProvider::SLOT_isOfflineFile(QString file)
{
    record("SLOT_isOfflineFile", {file});
}

void FakeConnectionProvider::SLOT_createLocalTC(QString rootPath)
{
    record("SLOT_createLocalTC", {rootPath});
    // Registered before the announcement, so that requests a receiver sends in reaction to it are
    // not answered as not found.
    registerDevice(LOCAL_DEVICE_DEVICEID);
    // Emitted on the caller's thread, unlike the *FromThread events.
    emit SIGNAL_TCAppeared(TCData::localDevice(rootPath));
}
