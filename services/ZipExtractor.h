#pragma once
#include <QString>
#include <QStringList>

class QuaZip;
class QuaZipFileInfo64;
class QFile;

namespace VantorLib {

// Unpacks a zip archive into a folder. An archive is refused, with a log
// line that says why, when
// - an entry would land outside the folder: an absolute name, a ".." step,
//   a symbolic link entry, or a path through a link already in the folder
//   that leads out (checked before any folder is made for it);
// - the entries' declared sizes add up to more than the ceiling or than the
//   free space of the folder's file system;
// - an entry inflates to more than its declared size, or fails its check
//   sum, or cannot be written.
// Files land with ordinary permissions (0644: no execute bit, no write for
// others), whatever the archive holds; folders as the process makes them.
// A refused or broken archive answers an empty list and leaves nothing
// behind: what was unpacked before the failure, the folders made for it
// included, is removed again. Whatever it holds, an archive never writes
// more than the ceiling.
//
// Plain file-system work; any thread, one extract() per object.
class ZipExtractor {
public:
    // The most an archive may unpack to, all entries together. Language
    // packs hold a few MiB, firmware packages some tens of MiB and the
    // application's own update package a few hundred at most.
    static const quint64 kMaxUnpackedBytes = quint64(512) * 1024 * 1024;

    ZipExtractor(const QString& zipFile, const QString& folder, quint64 maxUnpackedBytes = kMaxUnpackedBytes);

    // The absolute paths of the unpacked entries in archive order (folders
    // with a trailing "/"); empty on failure.
    QStringList extract();

    static bool isSafeName(const QString& name);

private:
    bool unpackAll(QuaZip& zip);
    bool checkEntries(QuaZip& zip);
    bool checkSizes(const QList<QuaZipFileInfo64>& infos);
    bool extractEntry(QuaZip& zip, const QuaZipFileInfo64& info);
    bool extractFile(QuaZip& zip, const QuaZipFileInfo64& info, const QString& path);
    bool copyEntry(QuaZip& zip, const QuaZipFileInfo64& info, QFile& out);
    bool makeFolder(const QString& path, const QString& entryName);
    bool insideRoot(const QString& path) const;
    bool refuse(const QString& reason);
    void rollBack();

    QString _zipFile;
    QString _folder;
    quint64 _maxUnpackedBytes;
    QStringList _extracted;
    // Every file and folder this extraction made, in the order made.
    QStringList _created;
};

}  // namespace VantorLib
