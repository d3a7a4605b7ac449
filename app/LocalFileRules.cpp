/*
 * Resolves names that a page hands over into paths under fixed folders, refusing any name that
 * leaves them. offlineFile and applicationFolderFile share below(), while isFirmwarePackagePath
 * tests a path that is already absolute.
 */
#include "LocalFileRules.h"

#include <QCoreApplication>
#include <QDir>

#include "Common.h"
#include "ConfinedPath.h"
#include "PageNames.h"

using VantorLib::Common;
using VantorLib::ConfinedPath;

QString LocalFileRules::offlineFile(quint64 deviceId, const QString& name)
{
    return below(Common::getDeviceOfflineDataPath(deviceId), name);
}

QString LocalFileRules::applicationFolderFile(const QString& name)
{
    return below(QCoreApplication::applicationDirPath(), name);
}

// The first folder below the firmware root names the device; only a valid
// id gets its folder made, so a refused path creates nothing.
bool LocalFileRules::isFirmwarePackagePath(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    const QString root = Common::getFWUpdateDataPath();
    // The path is cleaned before it is split, and the first section of the relative path is the
    // device id: "<root>/1f/pkg.bin" gives "1f".
    const QString relative = QDir(root).relativeFilePath(QDir::cleanPath(path));
    const QString deviceId = relative.section(QLatin1Char('/'), 0, 0);
    if (!PageNames::isDeviceId(deviceId) || !ConfinedPath::isBelow(root, path))
        return false;
    return ConfinedPath::isBelow(Common::getFWUpdateDataPath(deviceId), path);
}

QString LocalFileRules::below(const QString& folder, const QString& name)
{
    // An empty folder would turn the join into a path starting at "/", and a NUL would cut the
    // name short where the system reads it.
    if (folder.isEmpty() || name.contains(QChar(0)))
        return QString();
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    return ConfinedPath::isBelow(folder, path) ? path : QString();
}
