#pragma once
#include <QString>
#include <QStringList>

class QuaZip;
class QuaZipFileInfo64;

namespace VantorLib {

// Unpacks a zip archive into a folder, refusing any archive with an entry
// that would land outside the folder: an absolute name, a ".." step or a
// symbolic link. A refused or broken archive writes nothing outside the
// folder and answers an empty list; what was unpacked before a failure is
// removed again.
class ZipExtractor {
public:
    ZipExtractor(const QString& zipFile, const QString& folder);

    // The absolute paths of the unpacked entries in archive order (folders
    // with a trailing "/"); empty on failure.
    QStringList extract();

    static bool isSafeName(const QString& name);

private:
    bool checkEntries(QuaZip& zip);
    bool extractEntry(QuaZip& zip, const QuaZipFileInfo64& info);
    bool extractFile(QuaZip& zip, const QuaZipFileInfo64& info, const QString& path);
    bool insideRoot(const QString& existingFolder) const;
    void refuse(const QString& reason);
    void rollBack();

    QString _zipFile;
    QString _folder;
    QString _canonicalRoot;
    QStringList _extracted;
};

}  // namespace VantorLib
