/*
 * Unpacks a zip archive into one folder in two passes. First checkEntries vets every name, link
 * flag and declared size before anything is written. Then unpackAll writes each entry in archive
 * order through makeFolder, which confines the target to the root before and after creating it,
 * and extractFile, which copies at most the declared size. Each file and folder made is recorded
 * in _created as it appears, so on any refusal rollBack removes them newest first and extract()
 * answers an empty list. refuse() logs the reason and returns false, so each step can end with it.
 */
#include "ZipExtractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include "ConfinedPath.h"
#include "Logger.h"

namespace VantorLib {

namespace {

// Read size per step in copyEntry; the declared-size test runs on each chunk before it is written.
const qint64 kChunk = 64 * 1024;
// Whatever the archive says: the owner reads and writes, the others read,
// nobody executes.
const QFile::Permissions kOrdinaryFile =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;

// The folders that mkpath(folder) would make, outermost first.
QStringList missingFolders(const QString& folder)
{
    QStringList missing;
    // Walks up from folder, collecting each path that does not exist, until it meets one that
    // exists or is a link; isSymLink stops at a dangling link that exists() would report absent.
    // E.g. with /a present, folder /a/b/c gives [/a/b, /a/b/c].
    for (QString current = folder; !QFileInfo::exists(current) && !QFileInfo(current).isSymLink();) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        // A root such as "/" is its own parent, which ends the walk when nothing on the way
        // exists.
        if (parent == current)
            break;
        current = parent;
    }
    return missing;
}

}  // namespace

// _folder is made absolute and cleaned once here, so every later join and comparison works on the
// same form.
ZipExtractor::ZipExtractor(const QString& zipFile, const QString& folder, quint64 maxUnpackedBytes)
    : _zipFile(zipFile), _folder(QDir::cleanPath(QDir(folder).absolutePath())), _maxUnpackedBytes(maxUnpackedBytes)
{
}

bool ZipExtractor::isSafeName(const QString& name)
{
    // Rejects names anchored at a root: a leading slash or backslash, or a drive prefix such as
    // "C:"; relative names are then passed to ConfinedPath::climbsUp.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || drive.match(name).hasMatch())
        return false;
    return !ConfinedPath::climbsUp(name);
}

QStringList ZipExtractor::extract()
{
    QuaZip zip(_zipFile);
    if (!zip.open(QuaZip::mdUnzip)) {
        refuse(QStringLiteral("not a readable zip archive"));
        return QStringList();
    }
    // The root is made before the checks so that checkSizes can read the free space of its file
    // system and insideRoot can resolve it.
    if (!QDir().mkpath(_folder)) {
        refuse(QStringLiteral("cannot create the folder ") + _folder);
        return QStringList();
    }
    // Short-circuit: unpackAll runs only when every entry passed checkEntries; either failing
    // rolls back whatever _created holds.
    if (!checkEntries(zip) || !unpackAll(zip)) {
        rollBack();
        return QStringList();
    }
    return _extracted;
}

bool ZipExtractor::unpackAll(QuaZip& zip)
{
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return refuse(QStringLiteral("unreadable entry"));
        if (!extractEntry(zip, info))
            return false;
    }
    // goToFirstFile and goToNextFile answer false both at the end and on an error; getZipError
    // tells the two apart.
    return zip.getZipError() == UNZ_OK || refuse(QStringLiteral("unreadable entry list"));
}

bool ZipExtractor::checkEntries(QuaZip& zip)
{
    const QList<QuaZipFileInfo64> infos = zip.getFileInfoList64();
    // An unreadable central directory refuses the archive before any name is judged.
    if (zip.getZipError() != UNZ_OK)
        return refuse(QStringLiteral("unreadable entry list"));
    for (const QuaZipFileInfo64& info : infos) {
        if (!isSafeName(info.name))
            return refuse(QStringLiteral("entry outside the folder: ") + info.name);
        if (info.isSymbolicLink())
            return refuse(QStringLiteral("link entry: ") + info.name);
    }
    return checkSizes(infos);
}

// Judged on the declared sizes before anything is written; extractFile()
// holds every entry to its declared size.
bool ZipExtractor::checkSizes(const QList<QuaZipFileInfo64>& infos)
{
    quint64 total = 0;
    for (const QuaZipFileInfo64& info : infos) {
        // Written as size > limit - total rather than total + size > limit so the sum cannot
        // overflow; total never exceeds the limit, so the subtraction never wraps. E.g. limit 100,
        // entries 60 then 50: at the second, 50 > 40 refuses.
        if (info.uncompressedSize > _maxUnpackedBytes - total) {
            return refuse(QStringLiteral("unpacks to more than the limit of %1 bytes (at entry %2)")
                              .arg(_maxUnpackedBytes)
                              .arg(info.name));
        }
        total += info.uncompressedSize;
    }
    const qint64 free = QStorageInfo(_folder).bytesAvailable();
    // A negative free-space answer skips this test.
    if (free >= 0 && total > quint64(free))
        return refuse(
            QStringLiteral("unpacks to %1 bytes, only %2 bytes are free in %3").arg(total).arg(free).arg(_folder));
    return true;
}

bool ZipExtractor::insideRoot(const QString& path) const
{
    const QString root = QFileInfo(_folder).canonicalFilePath();
    // Passes a path that resolves through links to the root itself, or one ConfinedPath::isBelow
    // accepts under _folder; the empty-root guard keeps two unresolvable paths, both canonically
    // empty, from comparing equal.
    return (!root.isEmpty() && QFileInfo(path).canonicalFilePath() == root) || ConfinedPath::isBelow(_folder, path);
}

// Checked before the folder is made (a link already in the folder may lead
// out) and again after (something may have changed it meanwhile).
bool ZipExtractor::makeFolder(const QString& path, const QString& entryName)
{
    const QString folder = QDir::cleanPath(path);
    if (!insideRoot(folder))
        return refuse(QStringLiteral("entry leads outside the folder: ") + entryName);
    // Taken before mkpath so that exactly the folders this call creates get recorded; each is
    // checked with isDir because mkpath may stop partway, and the trailing "/" tells rollBack to
    // use rmdir.
    const QStringList missing = missingFolders(folder);
    const bool made = QDir().mkpath(folder);
    for (const QString& each : missing) {
        if (QFileInfo(each).isDir())
            _created.append(each + QLatin1Char('/'));
    }
    if (!made)
        return refuse(QStringLiteral("cannot create the folder ") + folder);
    return insideRoot(folder) || refuse(QStringLiteral("entry leads outside the folder: ") + entryName);
}

bool ZipExtractor::extractEntry(QuaZip& zip, const QuaZipFileInfo64& info)
{
    const QString path = QDir(_folder).absoluteFilePath(info.name);
    // A trailing "/" marks a folder entry; the path keeps that slash when listed.
    if (info.name.endsWith(QLatin1Char('/'))) {
        if (!makeFolder(path, info.name))
            return false;
        _extracted.append(path);
        return true;
    }
    // For a file the parent folder is confined and made first; the path is listed only after both
    // steps succeed.
    if (!makeFolder(QFileInfo(path).absolutePath(), info.name) || !extractFile(zip, info, path))
        return false;
    _extracted.append(path);
    return true;
}

// A link already at the entry's place is replaced, never written through.
bool ZipExtractor::extractFile(QuaZip& zip, const QuaZipFileInfo64& info, const QString& path)
{
    // Removing the link itself, not its target, lets the QFile opened next create a fresh file
    // inside the folder.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return refuse(QStringLiteral("cannot replace the link ") + path);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return refuse(QStringLiteral("cannot write ") + path);
    // Recorded as soon as the file exists, so a failed copy still has its partial file removed by
    // rollBack.
    _created.append(path);
    const bool copied = copyEntry(zip, info, out);
    // Closed before the error test because closing flushes buffered data, and a failed flush shows
    // only in out.error().
    out.close();
    if (!copied)
        return false;
    if (out.error() != QFileDevice::NoError)
        return refuse(QStringLiteral("cannot write ") + path);
    // Set after writing, so kOrdinaryFile is the only mode a file gets, whatever attributes the
    // entry carries.
    if (!out.setPermissions(kOrdinaryFile))
        return refuse(QStringLiteral("cannot set the permissions of ") + path);
    return true;
}

bool ZipExtractor::copyEntry(QuaZip& zip, const QuaZipFileInfo64& info, QFile& out)
{
    // Reads the entry the archive is currently positioned at, as set by unpackAll's loop.
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("unreadable entry: ") + info.name);
    quint64 written = 0;
    // An empty chunk ends the loop both at the end of the entry and on a read error; the zip error
    // after close tells them apart.
    for (QByteArray chunk = in.read(kChunk); !chunk.isEmpty(); chunk = in.read(kChunk)) {
        written += quint64(chunk.size());
        // Tested before the write, so the chunk that crosses the declared size is never written.
        if (written > info.uncompressedSize)
            return refuse(QStringLiteral("entry inflates beyond its declared size: ") + info.name);
        if (out.write(chunk) != chunk.size())
            return refuse(QStringLiteral("cannot write ") + out.fileName());
    }
    in.close();
    // A short entry is refused too: declared 1000, inflated 900 gives written 900 != 1000.
    if (in.getZipError() != UNZ_OK || written != info.uncompressedSize)
        return refuse(QStringLiteral("entry does not match its declared size or check sum: ") + info.name);
    return out.flush() || refuse(QStringLiteral("cannot write ") + out.fileName());
}

bool ZipExtractor::refuse(const QString& reason)
{
    Logger::write(QStringLiteral("Refused archive ") + _zipFile + QStringLiteral(": ") + reason);
    return false;
}

void ZipExtractor::rollBack()
{
    // Newest first, so each file goes before the folder holding it and inner folders before outer
    // ones, letting rmdir, which removes only empty folders, succeed; failures are ignored.
    for (auto it = _created.crbegin(); it != _created.crend(); ++it) {
        if (it->endsWith(QLatin1Char('/')))
            QDir().rmdir(*it);
        else
            QFile::remove(*it);
    }
    // Both lists are emptied so extract() answers an empty list.
    _created.clear();
    _extracted.clear();
}

}  // namespace VantorLib
