#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

// Zip archives made at run time for the tests: plain files, folders (a name
// ending in "/") and symbolic links, with Unix mode bits.
struct ZipEntry {
    QString name;
    QByteArray data;
    bool link = false;
};

inline bool makeZip(const QString& path, const QList<ZipEntry>& entries, int method = Z_DEFLATED)
{
    const quint32 unixLink = 0120777u << 16;
    const quint32 unixFile = 0100644u << 16;
    const quint32 unixDir = 040755u << 16;
    QuaZip zip(path);
    zip.setOsCode(3);  // Unix, so that the mode bits count
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry& entry : entries) {
        QuaZipNewInfo info(entry.name);
        info.externalAttr = entry.link ? unixLink : entry.name.endsWith('/') ? unixDir : unixFile;
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, method))
            return false;
        file.write(entry.data);
        file.close();
        if (file.getZipError() != ZIP_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == ZIP_OK;
}
