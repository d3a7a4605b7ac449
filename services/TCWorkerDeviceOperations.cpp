// Device files, user data, timestamp, reset, clocks, battery, sync and the
// challenge token. Not available yet: each request answers its failure
// with NOT_IMPLEMENTED at once, so that no caller waits for an answer.
#include "TCWorker.h"

namespace VantorLib {

namespace {

// File requests answer with the operation bit and the cause bit together, so a caller testing
// either one sees the failure.
const CPStateFlags kFileNotBuilt = FILE_OPERATION_FAILED | NOT_IMPLEMENTED;
// Clock and battery requests have no operation bit of their own, so GENERAL_ERROR carries the
// failure next to NOT_IMPLEMENTED.
const CPStateFlags kDeviceNotBuilt = GENERAL_ERROR | NOT_IMPLEMENTED;

}  // namespace

void TCWorker::SLOT_readFile(TCData data, QString)
{
    // The content is an empty array, so a failed read never hands a caller stale bytes.
    emit SIGNAL_fileRead(data, QByteArray(), kFileNotBuilt);
}

void TCWorker::SLOT_writeFile(TCData data, QString, QByteArray)
{
    // Zero bytes are reported as written, matching a write that never started.
    emit SIGNAL_fileWrote(data, 0, kFileNotBuilt);
}

void TCWorker::SLOT_writeOfflineFileToTC(TCData data, QString, QString, QByteArray)
{
    emit SIGNAL_fileWrote(data, 0, kFileNotBuilt);
}

void TCWorker::SLOT_mergeFile(TCData data, QString, QByteArray)
{
    emit SIGNAL_fileMerged(data, kFileNotBuilt);
}

void TCWorker::SLOT_createDirectory(TCData data, QString)
{
    emit SIGNAL_directoryCreated(data, kFileNotBuilt);
}

void TCWorker::SLOT_removeFile(TCData data, QString)
{
    emit SIGNAL_fileRemoved(data, kFileNotBuilt);
}

void TCWorker::SLOT_removeDirectory(TCData data, QString)
{
    emit SIGNAL_directoryRemoved(data, kFileNotBuilt);
}

void TCWorker::SLOT_removeEntry(TCData data, QString)
{
    emit SIGNAL_entryRemoved(data, kFileNotBuilt);
}

void TCWorker::SLOT_removeEntries(TCData data, QStringList)
{
    emit SIGNAL_entriesRemoved(data, kFileNotBuilt);
}

void TCWorker::SLOT_getTimestamp(TCData data)
{
    // A null QDateTime goes with the failure; the timestamp has its own failure bit instead of the
    // file or device one.
    emit SIGNAL_timestampReceived(data, QDateTime(), GET_TIMESTAMP_FAILED | NOT_IMPLEMENTED);
}

void TCWorker::SLOT_getCurrentUserData(TCData data)
{
    // An empty name and zero values go with the failure bit.
    emit SIGNAL_currentUserDataReceived(data, QString(), 0, 0, GET_CURRENT_USER_DATA_FAILED | NOT_IMPLEMENTED);
}

void TCWorker::SLOT_reset(TCData, bool, bool)
{
}

void TCWorker::SLOT_generateChallengeToken(TCData data, uint, QByteArray)
{
    emit SIGNAL_challengeTokenReceived(data, QString(), GET_CHALLENGE_TOKEN_FAILED | NOT_IMPLEMENTED);
}

void TCWorker::SLOT_startSync()
{
}

void TCWorker::SLOT_stopSync(bool)
{
}

void TCWorker::SLOT_setTCTimes(TCData data, QDateTime, bool, QDateTime, int)
{
    // Setting the clocks answers with the device failure pair.
    emit SIGNAL_tcTimesSet(data, kDeviceNotBuilt);
}

void TCWorker::SLOT_getTCTimes(TCData data)
{
    // Both times are null QDateTime values, since nothing was read.
    emit SIGNAL_tcTimesGet(data, QDateTime(), QDateTime(), kDeviceNotBuilt);
}

void TCWorker::SLOT_readBatteryStatus(TCData data)
{
    // -1 stands for a battery level that was not read.
    emit SIGNAL_batteryStatusReceived(data, -1, kDeviceNotBuilt);
}

}  // namespace VantorLib
