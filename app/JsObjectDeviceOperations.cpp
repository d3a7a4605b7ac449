#include "JsObject.h"

// Device operations for the page: requests to the sync controller, their
// results, the disconnect slots and the time, secret and offline-file queries.

void JsObject::SLOT_readFromLocal(QString, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_read(QString, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_readOfflineFile(QString, QString)
{
    // Comes with the device operations.
}

bool JsObject::SLOT_hasOfflineFile(QString)
{
    // Comes with the device operations.
    return false;
}

void JsObject::SLOT_writeToLocal(QString, QString, QString, bool)
{
    // Comes with the device operations.
}

void JsObject::SLOT_write(QString, QString, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_writeBytesToLocal(QString, QByteArray, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_writeOfflineFile(QString, QString, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_writeOfflineFileToTC(QString, QString, QString, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_merge(QString, QString, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_createDir(QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_removeEntries(QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_getSubdirs(QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_getSubdirsWithoutFile(QString, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_getDailySubdirsWithoutFile(QString, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_getDailyEntries(QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_getCalendarEntries(QString, QString, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_getEntries(QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_getFreeSpace()
{
    // Comes with the device operations.
}

void JsObject::SLOT_cleanupDisk(qulonglong)
{
    // Comes with the device operations.
}

void JsObject::SLOT_doBackup(QString, QString, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_revertBackup(QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_setTCTimes(QString, bool, QString, int)
{
    // Comes with the device operations.
}

void JsObject::SLOT_getTCTimes()
{
    // Comes with the device operations.
}

void JsObject::SLOT_generateChallengeToken(QString, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_doReset(bool, bool)
{
    // Comes with the device operations.
}

void JsObject::SLOT_doFactoryReset(bool)
{
    // Comes with the device operations.
}

void JsObject::SLOT_startSync()
{
    // Comes with the device operations.
}

void JsObject::SLOT_stopSync(bool)
{
    // Comes with the device operations.
}

void JsObject::SLOT_startSyncWithDevice(QString)
{
    // Comes with the device operations.
}

QString JsObject::SLOT_getComputerTime()
{
    // Comes with the device operations.
    return QString();
}

int JsObject::SLOT_getTimezoneMinutes()
{
    // Comes with the device operations.
    return 0;
}

void JsObject::SLOT_getNextTimeZoneTransition()
{
    // Comes with the device operations.
}

QString JsObject::SLOT_getSecret(int)
{
    // Comes with the device operations.
    return QString();
}

void JsObject::SLOT_disconnectReadSignals()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectWriteSignals()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectMergeSignals()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectFWUpdateSignals()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectTimesetSignals()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectDirSignals()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectEntriesSignal()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectBatterySignals()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectGetSubdirsSignals()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectGetDailyEntriesSignals()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectGetCalendarEntriesSignals()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectRemoveSignals()
{
    // Comes with the device operations.
}

void JsObject::SLOT_disconnectGetTimeZoneTransitionSignal()
{
    // Comes with the device operations.
}

void JsObject::SLOT_writeToLocalDone(VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_mergeDone(VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_readFromLocalDone(VantorLib::CPStateFlags, QString)
{
    // Comes with the device operations.
}

void JsObject::SLOT_dirCreated(VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_entriesRemoved(VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_tcTimesSet(VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_tcTimesGet(QString, QString, VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_returnSubdirs(VantorLib::CPStateFlags, QStringList)
{
    // Comes with the device operations.
}

void JsObject::SLOT_returnDailyEntries(VantorLib::CPStateFlags, QStringList)
{
    // Comes with the device operations.
}

void JsObject::SLOT_returnCalendarEntries(VantorLib::CPStateFlags, QStringList)
{
    // Comes with the device operations.
}

void JsObject::SLOT_entriesReceived(QStringList, VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_freeSpaceReceived(qulonglong, VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_cleanupDone(qulonglong, VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_batteryStatusReceived(int, VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_backupDone(QString, VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_backupRevertDone(VantorLib::CPStateFlags)
{
    // Comes with the device operations.
}

void JsObject::SLOT_challengeTokenReceived(QString)
{
    // Comes with the device operations.
}

bool JsObject::parseLocalReply(VantorLib::CPStateFlags)
{
    // Comes with the device operations.
    return false;
}
