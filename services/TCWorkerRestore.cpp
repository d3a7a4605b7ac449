// Backup restore: the device's own backup folder written back to the
// device, folders created before their content, and deleted only once
// everything in it reached the device.
#include <QDir>
#include <QFileInfo>

#include "Common.h"
#include "Logger.h"
#include "SessionGuard.h"
#include "TCWorker.h"
#include "kelvo/exceptions.hpp"
#include "kelvo/session.hpp"

namespace VantorLib {

namespace {

// Bits that no CPStateFlag names: a file the device does not permit, and a
// device error it does not identify.
const CPStateFlags kNotPermitted = CPStateFlags(QFlag(0x20000000));
const CPStateFlags kUnidentifiedDeviceError = CPStateFlags(QFlag(0x10000000));

const FailureTable& fileFailures()
{
    static const FailureTable table = FailureTable::causes()
                                          .without<kelvo::invalid_parameter>()
                                          .without<kelvo::not_implemented>()
                                          .followedBy<kelvo::operation_not_permitted>(kNotPermitted)
                                          .followedBy<kelvo::unidentified_device_error>(kUnidentifiedDeviceError);
    return table;
}

// A folder that exists already (operation_not_permitted and its
// subclasses) or an unidentified device error is no failure of the folder:
// they never reach this table.
const FailureTable& folderFailures()
{
    static const FailureTable table =
        FailureTable::causes().without<kelvo::invalid_content>().without<kelvo::not_implemented>();
    return table;
}

QString backupFolderOf(const TCData& data)
{
    return Common::getBackupDataPath() + QLatin1Char('/') + data.deviceIdAsHexString();
}

// The page names the folder: only the request's own device's backup folder
// is written to the device (and deleted afterwards).
bool isOwnBackupFolder(const QString& backupDir, const TCData& data)
{
    const QFileInfo given(QDir::cleanPath(backupDir));
    const bool own = !given.isSymLink() && given.fileName() == data.deviceIdAsHexString()
                     && QFileInfo(given.absolutePath()).canonicalFilePath()
                            == QFileInfo(Common::getBackupDataPath()).canonicalFilePath();
    if (!own)
        Logger::write(QStringLiteral("Refused to restore a folder that is not the device's backup folder: ")
                      + backupDir);
    return own;
}

CPStateFlags resultOf(CPStateFlags collected)
{
    const CPStateFlags failures = collected & ~CPStateFlags(OK);
    return failures ? failures : CPStateFlags(OK);
}

}  // namespace

CPStateFlags TCWorker::importFolder(const TCData& data, TCEntryItem* folder, const QString& sub, QString& lastFiles)
{
    bool tolerated = false;
    CPStateFlags imported;
    const CPStateFlags created = runHandled(folderFailures(), [&] {
        try {
            SessionPointer pointer = sessionGuard().getSessionPointer();
            pointer->create(sub.toUtf8().toStdString());
            imported = importTCData(data, folder, sub);
        } catch (const kelvo::operation_not_permitted& e) {
            logException(e);
            tolerated = true;
        } catch (const kelvo::unidentified_device_error& e) {
            logException(e);
            tolerated = true;
        }
    });
    if (created != OK || tolerated)
        lastFiles += sub + QLatin1Char(' ');
    if (tolerated)
        imported = importTCData(data, folder, sub);
    return created == OK ? imported : created;
}

CPStateFlags TCWorker::importTCData(const TCData& data, TCEntryItem* item, const QString& devicePath)
{
    CPStateFlags collected;
    QString lastFiles;
    for (int i = 0; i < item->childCount(); ++i) {
        TCEntryItem* child = item->child(i);
        if (child->type() == TCEntryItem::DirectoryEntry) {
            collected |= importFolder(data, child, devicePath + QLatin1Char('/') + child->entryName(), lastFiles);
        } else if (child->type() == TCEntryItem::FileEntry) {
            const QString localFile = _rootPath + child->absolutePath();
            const CPStateFlags written =
                runHandled(fileFailures(), [&] { writeLocalFileToTC(localFile, child->absolutePath()); });
            if (written != OK) {
                lastFiles += localFile + QLatin1Char(' ');
                collected |= written;
            }
        }
    }
    if (!lastFiles.isEmpty())
        Logger::write(QStringLiteral(" ERROR: Last file(s): ") + lastFiles);
    return resultOf(collected);
}

void TCWorker::SLOT_revertBackup(TCData data, QString backupDir)
{
    if (_local || backupDir.isEmpty() || !isOwnBackupFolder(backupDir, data)) {
        emit SIGNAL_backupRevertDone(data, GENERAL_ERROR);
        return;
    }
    const QString folder = backupFolderOf(data);
    // Local entries are named by the device paths they stand for while the
    // root path is the backup folder.
    _rootPath = folder;
    TCEntryItem root(folder, nullptr);
    QDir dir(folder);
    fetchLocalEntries(&root, dir);
    const CPStateFlags flags = importTCData(data, &root, QString());
    _rootPath.clear();
    if (flags == OK) {
        Common::deleteLocalDirectory(folder);
    } else {
        // The user's only copy of what did not reach the device.
        Logger::write(QStringLiteral("Import failed with data path ") + backupDir);
        Logger::write(QStringLiteral("The backup folder is kept for another restore: ") + backupDir);
    }
    emit SIGNAL_backupRevertDone(data, flags);
}

}  // namespace VantorLib
