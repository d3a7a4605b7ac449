#include "ZipExtractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include "Logger.h"

namespace VantorLib {

namespace {

const qint64 kChunk = 64 * 1024;

bool copyAll(QIODevice& in, QIODevice& out)
{
    QByteArray buffer;
    while (!in.atEnd()) {
        buffer = in.read(kChunk);
        if (buffer.isEmpty() && !in.atEnd())
            return false;
        if (out.write(buffer) != buffer.size())
            return false;
    }
    return true;
}

}  // namespace

ZipExtractor::ZipExtractor(const QString& zipFile, const QString& folder)
    : _zipFile(zipFile), _folder(QDir::cleanPath(QDir(folder).absolutePath()))
{
}

bool ZipExtractor::isSafeName(const QString& name)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || drive.match(name).hasMatch())
        return false;
    const QStringList steps = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return !steps.contains(QStringLiteral(".."));
}

QStringList ZipExtractor::extract()
{
    QuaZip zip(_zipFile);
    if (!zip.open(QuaZip::mdUnzip))
        return QStringList();
    if (!QDir().mkpath(_folder))
        return QStringList();
    _canonicalRoot = QFileInfo(_folder).canonicalFilePath();
    if (_canonicalRoot.isEmpty() || !checkEntries(zip))
        return QStringList();
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info) || !extractEntry(zip, info)) {
            rollBack();
            return QStringList();
        }
    }
    if (zip.getZipError() != UNZ_OK) {
        rollBack();
        return QStringList();
    }
    return _extracted;
}

bool ZipExtractor::checkEntries(QuaZip& zip)
{
    const QList<QuaZipFileInfo64> infos = zip.getFileInfoList64();
    if (zip.getZipError() != UNZ_OK) {
        refuse(QStringLiteral("unreadable entry list"));
        return false;
    }
    for (const QuaZipFileInfo64& info : infos) {
        if (!isSafeName(info.name)) {
            refuse(QStringLiteral("entry outside the folder: ") + info.name);
            return false;
        }
        if (info.isSymbolicLink()) {
            refuse(QStringLiteral("link entry: ") + info.name);
            return false;
        }
    }
    return true;
}

bool ZipExtractor::insideRoot(const QString& existingFolder) const
{
    const QString canonical = QFileInfo(existingFolder).canonicalFilePath();
    return canonical == _canonicalRoot || canonical.startsWith(_canonicalRoot + QLatin1Char('/'));
}

bool ZipExtractor::extractEntry(QuaZip& zip, const QuaZipFileInfo64& info)
{
    const QString path = QDir(_folder).absoluteFilePath(info.name);
    if (info.name.endsWith(QLatin1Char('/'))) {
        if (!QDir().mkpath(path) || !insideRoot(path))
            return false;
        _extracted.append(path);
        return true;
    }
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent) || !insideRoot(parent)) {
        refuse(QStringLiteral("entry leads outside the folder: ") + info.name);
        return false;
    }
    if (!extractFile(zip, info, path))
        return false;
    _extracted.append(path);
    return true;
}

bool ZipExtractor::extractFile(QuaZip& zip, const QuaZipFileInfo64& info, const QString& path)
{
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return false;
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool copied = copyAll(in, out);
    out.close();
    in.close();
    if (!copied || in.getZipError() != UNZ_OK) {
        QFile::remove(path);
        return false;
    }
    out.setPermissions(info.getPermissions() | QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void ZipExtractor::refuse(const QString& reason)
{
    Logger::write(QStringLiteral("Refused archive ") + _zipFile + QStringLiteral(": ") + reason);
}

void ZipExtractor::rollBack()
{
    for (auto it = _extracted.crbegin(); it != _extracted.crend(); ++it) {
        if (it->endsWith(QLatin1Char('/')))
            QDir().rmdir(*it);
        else
            QFile::remove(*it);
    }
    _extracted.clear();
}

}  // namespace VantorLib
