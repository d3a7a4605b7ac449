// Firmware update, firmware data copy, backup export and restore. Not
// available yet: each request answers its failure with NOT_IMPLEMENTED at
// once, so that no caller waits for an answer.
#include "TCWorker.h"

namespace VantorLib {

namespace {

const CPStateFlags kFirmwareNotBuilt = FW_UPDATE_FAILED | NOT_IMPLEMENTED;
const CPStateFlags kBackupNotBuilt = GENERAL_ERROR | NOT_IMPLEMENTED;

}  // namespace

void TCWorker::SLOT_updateFW(TCData data, QString, bool)
{
    emit SIGNAL_firmwareUpdated(data, kFirmwareNotBuilt);
}

void TCWorker::SLOT_KFTP_installUpdate(TCData data, QString, bool)
{
    emit SIGNAL_KFTP_installUpdateCompleted(data, kFirmwareNotBuilt);
}

void TCWorker::SLOT_ADB_enable(TCData data, bool enable)
{
    emit SIGNAL_ADBenableCompleted(data, enable, kFirmwareNotBuilt);
}

void TCWorker::SLOT_copyFWData(TCData data, const QString&)
{
    emit SIGNAL_fwDataCopied(data, kFirmwareNotBuilt);
}

void TCWorker::SLOT_doBackup(TCData data, QString, QString, QString)
{
    emit SIGNAL_backupDone(data, QString(), kBackupNotBuilt);
}

void TCWorker::SLOT_revertBackup(TCData data, QString)
{
    emit SIGNAL_backupRevertDone(data, kBackupNotBuilt);
}

}  // namespace VantorLib
