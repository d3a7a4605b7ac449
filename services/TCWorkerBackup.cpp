// Backup export: the device paths a page lists, with placeholders for every
// user folder and every daily folder, copied from the device into the
// device's backup folder on the computer, mirroring the device's layout.
#include <QDir>
#include <QFile>
#include <QThread>

#include "BackupExport.h"
#include "Common.h"
#include "ConfinedPath.h"
#include "FileWriteCheck.h"
#include "Logger.h"
#include "TCWorker.h"

namespace VantorLib {

namespace {

const QString kUserTag = QStringLiteral("[USER]");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const CPStateFlags kLocalFileFailed = FILE_OPERATION_FAILED | GENERAL_ERROR;

// localFolder + "/" + name, for a device entry's name that is a plain name
// and stays inside localFolder; else empty (logged).
QString localTarget(const QString& localFolder, const QString& name)
{
    if (!ConfinedPath::isPlainName(name)) {
        Logger::write(QStringLiteral("Skipped a device entry whose name cannot be a local name: \"%1\" in %2")
                          .arg(name, localFolder));
        return QString();
    }
    const QString target = localFolder + QLatin1Char('/') + name;
    if (!ConfinedPath::isBelow(localFolder, target)) {
        Logger::write(QStringLiteral("Refused backup target outside the backup folder: ") + target);
        return QString();
    }
    return target;
}

bool copiedTo(TCWorker& worker, const TCEntryItem* file, const QString& target)
{
    return !worker.readTCnWriteHD(file->absolutePath(), target).testFlag(FILE_OPERATION_FAILED);
}

}  // namespace

// --- helpers ---

CPStateFlags TCWorker::readTCnWriteHD(QString devicePath, QString localPath)
{
    QByteArray content;
    const CPStateFlags read = readDeviceFile(devicePath, content);
    if (read != OK)
        return read;
    QFile local(localPath);
    if (!local.open(QIODevice::WriteOnly)) {
        Logger::write(QStringLiteral("Unable to open file for writing: ") + localPath);
        return kLocalFileFailed;
    }
    if (!FileWriteCheck::writeAndClose(local, content)) {
        Logger::write(QStringLiteral("Write failed for file: ") + localPath);
        return kLocalFileFailed;
    }
    return OK;
}

// A child whose name cannot be a local name is skipped, and the tree then
// counts as not copied.
bool TCWorker::exportTCData(const TCData& data, TCEntryItem* item, const QString& localFolder)
{
    if (item->childCount() == 0) {
        if (item->isFolder())
            return true;
        const QString target = localTarget(localFolder, item->entryName());
        return !target.isEmpty() && copiedTo(*this, item, target);
    }
    bool complete = true;
    for (int i = 0; i < item->childCount(); ++i) {
        TCEntryItem* child = item->child(i);
        if (!child->isFolder() && child->type() != TCEntryItem::FileEntry)
            continue;
        const QString target = localTarget(localFolder, child->entryName());
        if (target.isEmpty()) {
            complete = false;
            continue;
        }
        if (!child->isFolder()) {
            if (!copiedTo(*this, child, target))
                return false;
            continue;
        }
        if (!QDir().mkpath(target)) {
            Logger::write(QStringLiteral("Unable to create folder: ") + target);
            return false;
        }
        if (!exportTCData(data, child, target))
            return false;
    }
    return complete;
}

// --- request ---

void TCWorker::SLOT_doBackup(TCData data, QString listOfDirs, QString from, QString to)
{
    if (_local || listOfDirs.isEmpty()) {
        emit SIGNAL_backupDone(data, QString(), GENERAL_ERROR);
        return;
    }
    QStringList items = listOfDirs.split(QLatin1Char(','));
    if (listOfDirs.contains(kUserTag)) {
        TCEntryItem users(QStringLiteral("/U"), nullptr);
        const bool listed = getEntries(&users).testFlag(OK);
        QStringList names;
        for (int i = 0; listed && i < users.childCount(); ++i) {
            if (users.child(i)->isFolder())
                names << users.child(i)->entryName();
        }
        items = Common::replaceUserTags(items, names);
    }
    const QString backupDir = Common::getBackupDataPath() + QLatin1Char('/') + data.deviceIdAsHexString();
    Common::deleteLocalDirectory(backupDir);
    QDir().mkpath(backupDir);
    // A plain pause: requests queued meanwhile (a restore of this very
    // folder) must wait until the backup has answered.
    QThread::msleep(ulong(qMax(_backupPause, 0)));

    BackupExport backup(*this, data, backupDir, QDate::fromString(from, kDateFormat),
                        QDate::fromString(to, kDateFormat));
    for (const QString& item : items) {
        if (!backup.copyItem(item))
            break;
    }
    emit SIGNAL_backupDone(data, backup.answerDir(), backup.flags());
}

}  // namespace VantorLib
