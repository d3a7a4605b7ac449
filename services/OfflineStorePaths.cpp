/*
 * Turns file names from pages into paths the offline store may use. Reads go through
 * readableFile(), which checks the name against the read folder and then resolves it to its
 * canonical file. Writes are checked against the private temporary folder, and links and non-files
 * are refused. Both sides share confined(), which rejects any ".." part before asking whether the
 * path lies below the folder.
 */
#include "OfflineStorePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "Common.h"
#include "ConfinedPath.h"

namespace VantorLib {

QString OfflineStorePaths::readFolder()
{
    const QString name = Common::getSettingsValue(QStringLiteral("offlinefiledir"));
    if (name.isEmpty())
        return QString();
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

QString OfflineStorePaths::writeFolder()
{
    return Common::getTempFilesDataPath();
}

QString OfflineStorePaths::readable(const QString& file, const QString& rootPath)
{
    if (file.startsWith(QStringLiteral(":/")))
        return file;
    // A name starting with '/' is taken whole; any other is joined to rootPath with no separator
    // added, so "dir/" + "a.txt" gives "dir/a.txt".
    return readableFile(file.startsWith(QLatin1Char('/')) ? file : rootPath + file);
}

QString OfflineStorePaths::existing(const QString& file, const QString& rootPath)
{
    return readableFile(rootPath + file);
}

QString OfflineStorePaths::writable(const QString& file)
{
    if (!QDir::isAbsolutePath(file) || !confined(file, writeFolder()))
        return QString();
    const QFileInfo target(file);
    if (target.isSymLink() || (target.exists() && !target.isFile()))
        return QString();
    return QDir::cleanPath(file);
}

QString OfflineStorePaths::readableFile(const QString& path)
{
    if (!confined(path, readFolder()))
        return QString();
    // The canonical path is empty when nothing exists there, so isFile() fails and the answer is
    // empty; a link is followed to its target.
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    return target.isFile() ? target.filePath() : QString();
}

bool OfflineStorePaths::confined(const QString& path, const QString& folder)
{
    return !ConfinedPath::climbsUp(path) && ConfinedPath::isBelow(folder, path);
}

}  // namespace VantorLib
