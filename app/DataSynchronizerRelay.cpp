#include "DataSynchronizer.h"

// The device request relay: each page request goes to the provider with
// the device record, and each result of this window's device back to the
// page bridge.

void DataSynchronizer::SLOT_readFromFile(QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_writeToFile(QString, QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_writeToFile(QString, QByteArray)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_mergeToFile(QString, QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_getSubdirs(QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_getSubdirsWithoutFile(QString, QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_getDailySubdirsWithoutFile(QString, QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_getDailyEntries(QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_getCalendarEntries(QString, QString, QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_getEntries(QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_removeEntries(QStringList)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_createDir(QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_updateFirmware(QString, bool)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_KFTP_installUpdate(QString, bool)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_copyFirmwareData(QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_generateChallengeToken(uint, QByteArray)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_setTCTimes(QString, bool, QString, int)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_getTCTimes()
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_getFreeSpace()
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_cleanupDisk(qulonglong)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_readBatteryStatus()
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_doBackup(QString, QString, QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_revertBackup(QString)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_doReset(bool, bool)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_startSync()
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_stopSync(bool)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_fileRead(VantorLib::TCData, QByteArray, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_fileWrote(VantorLib::TCData, qint64, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_fileMerged(VantorLib::TCData, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_subdirsReceived(VantorLib::TCData, QStringList, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_getDailyEntriesReceived(VantorLib::TCData, QStringList, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_getCalendarEntriesReceived(VantorLib::TCData, QStringList, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_entriesReceived(VantorLib::TCData, VantorLib::TCEntryItem, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_entriesRemoved(VantorLib::TCData, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_dirCreated(VantorLib::TCData, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_firmwareUpdated(VantorLib::TCData, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_KFTP_installUpdateCompleted(VantorLib::TCData, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_firmwareDataCopied(VantorLib::TCData, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_fwUpdateProgress(int, int, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_fileWriteProgress(int, int, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_challengeTokenReceived(VantorLib::TCData, QString, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_tcTimesSet(VantorLib::TCData, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_tcTimesGet(VantorLib::TCData, QDateTime, QDateTime, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_freeSpaceReceived(VantorLib::TCData, quint64, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_cleanupDone(VantorLib::TCData, quint64, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_batteryStatusReceived(VantorLib::TCData, int, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_backupDone(VantorLib::TCData, QString, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}

void DataSynchronizer::SLOT_backupRevertDone(VantorLib::TCData, VantorLib::CPStateFlags)
{
    // Comes with the device request relay.
}
