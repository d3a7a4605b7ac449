// Data folders and local file operations of Common.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <unistd.h>

#include "Common.h"
#include "ConfinedPath.h"
#include "Logger.h"
#include "PrivateFolder.h"
#include "ZipExtractor.h"

namespace VantorLib {

namespace {

QString createdFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        QDir().mkpath(path);
    return path;
}

// The user's own data folder inside the shared temporary folder; when that
// name is taken by someone else (or is a link) the data moves below the
// home folder, which is the user's alone.
QString privateTempFolder()
{
    const QString shared = QDir::tempPath() + QStringLiteral("/kelvo-") + QString::number(::geteuid());
    if (PrivateFolder::ensure(shared))
        return shared;
    static std::atomic<bool> reported{false};
    const QString fallback = Common::getHomeFilesDataPath() + QStringLiteral("/tmp");
    PrivateFolder::ensure(fallback);
    if (!reported.exchange(true)) {
        Logger::write(QStringLiteral("Temporary data folder is not private: ") + shared + QStringLiteral(", using ")
                      + fallback);
    }
    return fallback;
}

const QDir::Filters kVisibleEntries = QDir::NoDotAndDotDot;

}  // namespace

QString Common::getTempFilesDataPath()
{
    return privateTempFolder();
}

QString Common::getHomeFilesDataPath()
{
    return createdFolder(QDir::homePath() + QStringLiteral("/kelvo"));
}

// The log tells what the user did and with which devices: the folder is
// the owner's alone, also when an earlier version made it open to all.
QString Common::getLogPath()
{
    const QString folder = getHomeFilesDataPath() + QStringLiteral("/logs");
    PrivateFolder::ensure(folder);
    return folder;
}

QString Common::getSelfUpdateDataPath()
{
    return createdFolder(getTempFilesDataPath() + QStringLiteral("/selfupdate"));
}

QString Common::getBackupDataPath()
{
    return createdFolder(getTempFilesDataPath() + QStringLiteral("/backups"));
}

// sub names one folder inside: a name that would lead elsewhere ("..", a
// path) gives the empty text, and no folder is made.
QString Common::getFWUpdateDataPath(const QString& sub)
{
    const QString folder = getTempFilesDataPath() + QStringLiteral("/fwupdate");
    if (sub.isEmpty())
        return createdFolder(folder);
    if (!ConfinedPath::isPlainName(sub)) {
        Logger::write(QStringLiteral("Firmware update folder refused: not a plain name: ") + sub.left(64));
        return QString();
    }
    return createdFolder(folder + QLatin1Char('/') + sub);
}

QString Common::getDeviceOfflineDataPath(quint64 deviceId)
{
    const QString setting = getSettingsValue(QStringLiteral("offlinefiledir"));
    return createdFolder(
        QStringLiteral("%1/%2/%3").arg(getTempFilesDataPath(), setting, QString::number(deviceId, 16)));
}

// Links are neither counted nor followed, so the count stays inside the
// folder and always ends.
quint64 Common::getDirTotalSize(const QString& folder)
{
    quint64 total = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoSymLinks | kVisibleEntries);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            total += getDirTotalSize(entry.absoluteFilePath());
        else
            total += quint64(entry.size());
    }
    return total;
}

// A link is removed as a link: nothing outside the folder is touched.
bool Common::deleteLocalDirectory(const QString& folder)
{
    const QFileInfo top(folder);
    if (top.isSymLink())
        return QFile::remove(folder);
    if (!top.isDir())
        return true;
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::System | kVisibleEntries);
    for (const QFileInfo& entry : entries) {
        if (!entry.isSymLink() && entry.isDir())
            continue;
        if (!QFile::remove(entry.absoluteFilePath()))
            return false;
    }
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoSymLinks | kVisibleEntries);
    for (const QFileInfo& entry : folders) {
        if (!deleteLocalDirectory(entry.absoluteFilePath()))
            return false;
    }
    return dir.rmdir(dir.absolutePath());
}

QStringList Common::extractDir(const QString& zipFile, const QString& folder)
{
    return ZipExtractor(zipFile, folder).extract();
}

bool Common::isFilePath(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('.'));
    return parts.size() == 2 && !parts.at(0).isEmpty() && !parts.at(1).isEmpty();
}

QStringList Common::replaceUserTags(const QStringList& items, const QStringList& users)
{
    static const QString tag = QStringLiteral("[USER]");
    QStringList result;
    for (const QString& item : items) {
        if (!item.contains(tag)) {
            result.append(item);
            continue;
        }
        for (const QString& user : users)
            result.append(QString(item).replace(tag, user));
    }
    return result;
}

}  // namespace VantorLib
