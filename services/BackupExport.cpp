/*
 * Copies a backup request's items from the device into the backup folder. copyItem reads a plain
 * file item straight through readTCnWriteHD. Any other item is expanded by entryPaths: a dated
 * item is matched by its pattern against a listing of its base, and each resulting path is
 * exported by copyEntryPath. Every target must pass staysInBackup first. Flags from all steps are
 * OR-ed together, and only a folder that cannot be made stops the request; stop then replaces the
 * flags.
 */
#include "BackupExport.h"

#include <QDir>

#include "Common.h"
#include "ConfinedPath.h"
#include "DatedBackupPattern.h"
#include "Logger.h"
#include "TCEntryItem.h"
#include "TCWorker.h"

namespace VantorLib {

namespace {

void logLine(const QString& line)
{
    Logger::write(line);
}

QString textOf(CPStateFlags flags)
{
    return Common::stringFromStateFlags(flags);
}

// The device path's folder: the text before its last "/".
QString folderOf(const QString& path)
{
    // Example: "/logs/a.txt" gives "/logs", and "/a" gives an empty folder.
    return path.left(path.lastIndexOf(QLatin1Char('/')));
}

bool hasDotSteps(const QString& path)
{
    const QStringList steps = path.split(QLatin1Char('/'));
    return steps.contains(QStringLiteral(".")) || steps.contains(QStringLiteral(".."));
}

}  // namespace

BackupExport::BackupExport(TCWorker& worker, const TCData& data, const QString& backupDir, const QDate& from,
                           const QDate& to)
    : _worker(worker), _data(data), _backupDir(backupDir), _from(from), _to(to), _answerDir(backupDir)
{
}

bool BackupExport::copyItem(const QString& item)
{
    if (!item.startsWith(QLatin1Char('/'))) {
        logLine(QStringLiteral("Data path no good. Must start with '/'. Now ") + item);
        // A bad item is only logged; returning true lets the request go on with its next item.
        return true;
    }
    if (Common::isFilePath(item) && !item.contains(DatedBackupPattern::kDateMarker))
        return copyFileItem(item);
    for (const QString& path : entryPaths(item)) {
        // copyEntryPath returns false only through stop, when a target folder cannot be made.
        if (!copyEntryPath(path))
            return false;
    }
    return true;
}

bool BackupExport::copyFileItem(const QString& item)
{
    const QString parent = folderOf(item);
    const QString target = _backupDir + item;
    if (!staysInBackup(item, target))
        return true;
    if (!QDir().mkpath(_backupDir + parent))
        return stop(_backupDir, parent);
    const CPStateFlags copied = _worker.readTCnWriteHD(item, target);
    _flags |= copied;
    if (copied.testFlag(FILE_OPERATION_FAILED)) {
        logLine(QStringLiteral("Export failed with data path %1 to %2 State: %3").arg(item, parent, textOf(copied)));
    }
    return true;
}

// A node named like a file is copied as the one file it is, without a
// listing: a network device refuses to list a file.
bool BackupExport::copyEntryPath(const QString& path)
{
    TCEntryItem node(path, nullptr);
    const bool file = node.type() == TCEntryItem::FileEntry;
    const QString target = _backupDir + (file ? folderOf(node.absolutePath()) : path);
    if (!staysInBackup(path, target))
        return true;
    if (!QDir().mkpath(target))
        return stop(QString(), target);
    // A file node skips the listing and counts as listed.
    const CPStateFlags listed = file ? CPStateFlags(OK) : _worker.getEntries(&node);
    if (!listed.testFlag(OK) || !_worker.exportTCData(_data, &node, target)) {
        logLine(QStringLiteral("Export failed with data path %1 to %2State: %3").arg(path, target, textOf(listed)));
        // A failed listing or export is logged, the flags stay as they were, and the request goes
        // on.
        return true;
    }
    logLine(QStringLiteral("Export done %1 to %2").arg(path, target));
    _flags |= OK;
    return true;
}

QStringList BackupExport::entryPaths(const QString& item)
{
    if (!item.contains(DatedBackupPattern::kDateMarker))
        return {item};
    const DatedBackupPattern pattern(item, _from, _to);
    TCEntryItem root(pattern.base(), nullptr);
    const CPStateFlags listed = _worker.getEntries(&root);
    if (!listed.testFlag(OK)) {
        logLine(QStringLiteral("Export failed with data path %1 State: %2").arg(item, textOf(listed)));
        // A failed listing yields no paths, so copyItem copies nothing for this item and still
        // returns true.
        return {};
    }
    return pattern.select(_worker, root);
}

bool BackupExport::staysInBackup(const QString& devicePath, const QString& target) const
{
    // Dot steps are refused outright. Otherwise the target must lie below the backup folder, or be
    // that folder itself once both paths are cleaned.
    const bool inside =
        !hasDotSteps(devicePath) && (ConfinedPath::isBelow(_backupDir, target)
                                     || QDir::cleanPath(target) == QDir::cleanPath(_backupDir));
    if (!inside)
        logLine(QStringLiteral("Refused data path outside the backup folder: ") + devicePath);
    return inside;
}

bool BackupExport::stop(const QString& answerDir, const QString& folder)
{
    logLine(QStringLiteral("Could not create dir for backups ") + folder);
    _answerDir = answerDir;
    // The flags are assigned, not OR-ed, so the flags of earlier items are dropped for this error.
    _flags = GENERAL_ERROR | FILE_OR_DIR_NOT_FOUND;
    return false;
}

}  // namespace VantorLib
