/*
 * Each request slot puts a copy of the current device record, `_device`, first in its provider
 * signal, so requests go to whichever device the sync start last adopted, or to device id 0 before
 * that. Each result slot lets a result through only when `isOwnDevice` matches its device id, then
 * answers the page in one of two ways: a signal of this class, or a direct call on the page bridge
 * that is skipped when there is no bridge. File contents travel as Base64 text on the page side:
 * they are decoded before a write or merge and encoded after a read. Progress results carry no
 * device and are not filtered.
 */
#include "Common.h"
#include "DataSynchronizer.h"
#include "JsObject.h"
#include "Logger.h"

using VantorLib::Common;
using VantorLib::Logger;

// The device request relay: each page request goes to the provider with
// the device record, and each result of this window's device back to the
// page bridge.

namespace {

// The page's Base64 text as the bytes it stands for. Characters outside the
// alphabet are skipped: bad input gives other bytes, never an error.
QByteArray decodedContent(const QString& content)
{
    return QByteArray::fromBase64(content.toUtf8());
}

// An invalid time gives an empty string, so the page gets empty text rather than an error.
QString isoText(const QDateTime& time)
{
    return time.toString(Qt::ISODate);
}

}  // namespace

void DataSynchronizer::SLOT_readFromFile(QString url)
{
    // The bytes come back in `SLOT_fileRead`, which encodes them to Base64 for the page.
    emit SIGNAL_readFile(_device, url);
}

void DataSynchronizer::SLOT_writeToFile(QString url, QString content)
{
    // The page's text overload: its content is Base64 and is decoded here. The `QByteArray`
    // overload below passes its bytes unchanged. Both reach the provider as the same
    // `SIGNAL_writeFile`.
    emit SIGNAL_writeFile(_device, url, decodedContent(content));
}

void DataSynchronizer::SLOT_writeToFile(QString url, QByteArray content)
{
    emit SIGNAL_writeFile(_device, url, content);
}

// Decoded the same way as a write, so bad Base64 merges other bytes rather than failing.
void DataSynchronizer::SLOT_mergeToFile(QString url, QString content)
{
    emit SIGNAL_mergeFile(_device, url, decodedContent(content));
}

void DataSynchronizer::SLOT_getSubdirs(QString parentDir)
{
    emit SIGNAL_getSubdirs(_device, parentDir);
}

void DataSynchronizer::SLOT_getSubdirsWithoutFile(QString parentDir, QString filename)
{
    emit SIGNAL_getSubdirsWithoutfile(_device, parentDir, filename);
}

void DataSynchronizer::SLOT_getDailySubdirsWithoutFile(QString parentDir, QString filename)
{
    emit SIGNAL_getDailySubdirsWithoutfile(_device, parentDir, filename);
}

void DataSynchronizer::SLOT_getDailyEntries(QString parentDir)
{
    emit SIGNAL_getDailyEntries(_device, parentDir);
}

void DataSynchronizer::SLOT_getCalendarEntries(QString parentDir, QString dateTypes, QString subFolderPattern)
{
    emit SIGNAL_getCalendarEntries(_device, parentDir, dateTypes, subFolderPattern);
}

void DataSynchronizer::SLOT_getEntries(QString path)
{
    emit SIGNAL_getEntries(_device, path);
}

void DataSynchronizer::SLOT_removeEntries(QStringList entryList)
{
    // The list goes unchanged, and an empty list is still sent.
    emit SIGNAL_removeEntries(_device, entryList);
}

void DataSynchronizer::SLOT_createDir(QString dirpath)
{
    emit SIGNAL_createDir(_device, dirpath);
}

void DataSynchronizer::SLOT_updateFirmware(QString zipPath, bool makeRoom)
{
    emit SIGNAL_updateFW(_device, zipPath, makeRoom);
}

void DataSynchronizer::SLOT_KFTP_installUpdate(QString zipPath, bool makeRoom)
{
    // `SLOT_KFTP_installUpdateCompleted` passes every result of this path to the page, while
    // `SLOT_firmwareUpdated` passes only failures of the `SIGNAL_updateFW` path.
    emit SIGNAL_KFTP_installUpdate(_device, zipPath, makeRoom);
}

void DataSynchronizer::SLOT_copyFirmwareData(QString path)
{
    emit SIGNAL_copyFirmwareData(_device, path);
}

void DataSynchronizer::SLOT_generateChallengeToken(uint userId, QByteArray nonse)
{
    // The nonce bytes go unchanged, and `userId` widens into the signal's `quint32`.
    emit SIGNAL_generateChallengeToken(_device, userId, nonse);
}

// The device's clock runs on UTC: a system time given with another offset
// (or none, which reads as the computer's local time) is converted first.
// Without a system time the computer's clock is sent, not trusted.
void DataSynchronizer::SLOT_setTCTimes(QString system, bool trusted, QString local, int timezone)
{
    QDateTime systemTime;
    QDateTime localTime;
    if (system.isEmpty()) {
        Logger::write(QStringLiteral("System time not set. Getting times from computer."));
        systemTime = QDateTime::currentDateTimeUtc();
        localTime = QDateTime::currentDateTime();
        timezone = Common::getTimezoneMinutes();
        trusted = false;
    } else {
        // The offset is applied: a system time of 10:00+02:00 becomes 08:00 UTC. The local time
        // below keeps whatever offset it was given, and the page's timezone goes on unchanged.
        systemTime = QDateTime::fromString(system, Qt::ISODate).toUTC();
        localTime = QDateTime::fromString(local, Qt::ISODate);
    }
    // A system time with an empty or unreadable local time also ends here.
    if (!systemTime.isValid() || !localTime.isValid()) {
        Logger::write(QStringLiteral(" ERROR: Could not set times to training computer."));
        // The failure is answered through the normal result slot with the own record, so it always
        // passes the device check. The page gets `SIGNAL_tcTimesSet` before this slot returns.
        SLOT_tcTimesSet(_device, VantorLib::GENERAL_ERROR);
        return;
    }
    emit SIGNAL_setTCTimes(_device, systemTime, trusted, localTime, timezone);
}

void DataSynchronizer::SLOT_getTCTimes()
{
    emit SIGNAL_getTCTimes(_device);
}

void DataSynchronizer::SLOT_getFreeSpace()
{
    emit SIGNAL_getFreeSpace(_device);
}

void DataSynchronizer::SLOT_cleanupDisk(qulonglong requiredBytes)
{
    emit SIGNAL_cleanupDisk(_device, requiredBytes);
}

void DataSynchronizer::SLOT_readBatteryStatus()
{
    emit SIGNAL_readBatteryStatus(_device);
}

void DataSynchronizer::SLOT_doBackup(QString listOfDirs, QString from, QString to)
{
    emit SIGNAL_doBackup(_device, listOfDirs, from, to);
}

void DataSynchronizer::SLOT_revertBackup(QString backupDir)
{
    emit SIGNAL_revertBackup(_device, backupDir);
}

void DataSynchronizer::SLOT_doReset(bool sleep, bool do_factory_defaults)
{
    emit SIGNAL_doReset(_device, sleep, do_factory_defaults);
}

// The window without a device has no sync mode to enter or leave.
void DataSynchronizer::SLOT_startSync()
{
    // The page gets no answer in this case, since nothing is emitted.
    if (_device.deviceId() != 0)
        emit SIGNAL_startSync(_device);
}

void DataSynchronizer::SLOT_stopSync(bool syncSuccess)
{
    if (_device.deviceId() != 0)
        emit SIGNAL_stopSync(_device, syncSuccess);
}

bool DataSynchronizer::isOwnDevice(const VantorLib::TCData& tcData) const
{
    // Only the ids are compared. The window without a device (id 0) therefore accepts only results
    // tagged with id 0, and a result from device 5 there logs "Mine 0 received 5".
    if (tcData.deviceId() == _device.deviceId())
        return true;
    Logger::write(QStringLiteral("Received signal from different device. Mine %1 received %2")
                      .arg(QString::number(_device.deviceId()), QString::number(tcData.deviceId())));
    return false;
}

void DataSynchronizer::SLOT_fileRead(VantorLib::TCData tcData, QByteArray data, VantorLib::CPStateFlags flags)
{
    // Base64 output is plain ASCII, so reading it as Latin-1 keeps every character; the page
    // decodes it back to the bytes.
    if (isOwnDevice(tcData))
        emit SIGNAL_fileRead(flags, QString::fromLatin1(data.toBase64()));
}

// The byte count is dropped. `refuseWrite` and `SLOT_offlineFileWrote` also call this with
// `_device`, so their results always reach the page.
void DataSynchronizer::SLOT_fileWrote(VantorLib::TCData tcData, qint64, VantorLib::CPStateFlags flags)
{
    if (isOwnDevice(tcData))
        emit SIGNAL_fileWritten(flags);
}

void DataSynchronizer::SLOT_fileMerged(VantorLib::TCData tcData, VantorLib::CPStateFlags flags)
{
    if (isOwnDevice(tcData))
        emit SIGNAL_fileMerged(flags);
}

void DataSynchronizer::SLOT_subdirsReceived(VantorLib::TCData tcData, QStringList dirList,
                                            VantorLib::CPStateFlags flags)
{
    // The bridge is called directly rather than by signal, and nothing is sent when the bridge is
    // missing.
    if (isOwnDevice(tcData) && _jsObject)
        _jsObject->SLOT_returnSubdirs(flags, dirList);
}

void DataSynchronizer::SLOT_getDailyEntriesReceived(VantorLib::TCData tcData, QStringList entries,
                                                    VantorLib::CPStateFlags flags)
{
    if (isOwnDevice(tcData) && _jsObject)
        _jsObject->SLOT_returnDailyEntries(flags, entries);
}

void DataSynchronizer::SLOT_getCalendarEntriesReceived(VantorLib::TCData tcData, QStringList entries,
                                                       VantorLib::CPStateFlags flags)
{
    if (isOwnDevice(tcData) && _jsObject)
        _jsObject->SLOT_returnCalendarEntries(flags, entries);
}

// The root's direct children that hold something; neither the root nor
// deeper entries are listed.
void DataSynchronizer::SLOT_entriesReceived(VantorLib::TCData tcData, VantorLib::TCEntryItem rootItem,
                                            VantorLib::CPStateFlags flags)
{
    // A result for another device is dropped before the tree is read.
    if (!isOwnDevice(tcData))
        return;
    QStringList paths;
    // Example: children `a` of size 10 and `b` of size 0 give just `a`'s absolute path. A root
    // with no children, or only empty ones, still emits an empty list with the flags.
    for (int i = 0; i < rootItem.childCount(); ++i) {
        const VantorLib::TCEntryItem* child = rootItem.child(i);
        if (child->size() > 0)
            paths.append(child->absolutePath());
    }
    emit SIGNAL_entriesReceived(paths, flags);
}

void DataSynchronizer::SLOT_entriesRemoved(VantorLib::TCData tcData, VantorLib::CPStateFlags flags)
{
    if (isOwnDevice(tcData))
        emit SIGNAL_entriesRemoved(flags);
}

void DataSynchronizer::SLOT_dirCreated(VantorLib::TCData tcData, VantorLib::CPStateFlags flags)
{
    if (isOwnDevice(tcData))
        emit SIGNAL_dirCreated(flags);
}

// A successful update restarts the device, whose return the sync start
// handles; only a failure is told to the page here.
void DataSynchronizer::SLOT_firmwareUpdated(VantorLib::TCData tcData, VantorLib::CPStateFlags flags)
{
    // This tests a single bit of the flags, so a failure flag set alongside others still reaches
    // the page.
    if (isOwnDevice(tcData) && (flags & VantorLib::FW_UPDATE_FAILED) && _jsObject)
        _jsObject->SLOT_continueWithDevice(tcData.deviceIdAsHexString(), flags);
}

void DataSynchronizer::SLOT_KFTP_installUpdateCompleted(VantorLib::TCData tcData, VantorLib::CPStateFlags flags)
{
    // Success and failure alike go to the page, with the device id in hex.
    if (isOwnDevice(tcData) && _jsObject)
        _jsObject->SLOT_continueWithDevice(tcData.deviceIdAsHexString(), flags);
}

void DataSynchronizer::SLOT_firmwareDataCopied(VantorLib::TCData tcData, VantorLib::CPStateFlags flags)
{
    if (isOwnDevice(tcData))
        emit SIGNAL_firmwareDataCopied(flags);
}

// Progress carries no device: every window shows it.
void DataSynchronizer::SLOT_fwUpdateProgress(int progress, int total, VantorLib::CPStateFlags)
{
    // The flags are dropped; the page gets only the two counts.
    emit SIGNAL_fwUpdateProgress(progress, total);
}

void DataSynchronizer::SLOT_fileWriteProgress(int progress, int total, VantorLib::CPStateFlags)
{
    emit SIGNAL_fileWriteProgress(progress, total);
}

void DataSynchronizer::SLOT_challengeTokenReceived(VantorLib::TCData tcData, QString challengeToken,
                                                   VantorLib::CPStateFlags)
{
    // The flags are dropped, so the page gets the token text without knowing whether the request
    // succeeded.
    if (isOwnDevice(tcData))
        emit SIGNAL_challengeTokenReceived(challengeToken);
}

void DataSynchronizer::SLOT_tcTimesSet(VantorLib::TCData tcData, VantorLib::CPStateFlags flags)
{
    if (isOwnDevice(tcData))
        emit SIGNAL_tcTimesSet(flags);
}

void DataSynchronizer::SLOT_tcTimesGet(VantorLib::TCData tcData, QDateTime system, QDateTime local,
                                       VantorLib::CPStateFlags flags)
{
    // Both times reach the page as ISO 8601 text, with the flags passed unchanged.
    if (isOwnDevice(tcData))
        emit SIGNAL_tcTimesGet(isoText(system), isoText(local), flags);
}

void DataSynchronizer::SLOT_freeSpaceReceived(VantorLib::TCData tcData, quint64 freeSpace,
                                              VantorLib::CPStateFlags flags)
{
    if (isOwnDevice(tcData))
        emit SIGNAL_freeSpaceReceived(freeSpace, flags);
}

void DataSynchronizer::SLOT_cleanupDone(VantorLib::TCData tcData, quint64 freeSpace, VantorLib::CPStateFlags flags)
{
    // The free space is passed as the provider reports it after the cleanup, together with the
    // flags.
    if (isOwnDevice(tcData))
        emit SIGNAL_cleanupDone(freeSpace, flags);
}

void DataSynchronizer::SLOT_batteryStatusReceived(VantorLib::TCData tcData, int charge,
                                                  VantorLib::CPStateFlags flags)
{
    if (isOwnDevice(tcData))
        emit SIGNAL_batteryStatusReceived(charge, flags);
}

void DataSynchronizer::SLOT_backupDone(VantorLib::TCData tcData, QString backupDir, VantorLib::CPStateFlags flags)
{
    // The backup folder name is passed through unchanged for a later `SLOT_revertBackup`.
    if (isOwnDevice(tcData))
        emit SIGNAL_backupDone(backupDir, flags);
}

void DataSynchronizer::SLOT_backupRevertDone(VantorLib::TCData tcData, VantorLib::CPStateFlags flags)
{
    if (isOwnDevice(tcData))
        emit SIGNAL_backupRevertDone(flags);
}
