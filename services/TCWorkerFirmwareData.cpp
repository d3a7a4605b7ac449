// Firmware data copy: one folder of the device's firmware folder goes to
// the device file by file, each folder created before its content, with a
// progress signal after every file written.
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <string>

#include "Common.h"
#include "ConfinedPath.h"
#include "LockedSession.h"
#include "Logger.h"
#include "TCWorker.h"
#include "kelvo/exceptions.hpp"
#include "kelvo/session.hpp"

namespace VantorLib {

namespace {

// Cause bits alone; the device's retry and busy answers are general here.
const FailureTable& copyFailures()
{
    static const FailureTable table = FailureTable::causes()
                                          .without<kelvo::try_again>()
                                          .without<kelvo::wait_for_idling>()
                                          .without<kelvo::device_busy>()
                                          .without<kelvo::invalid_parameter>()
                                          .without<kelvo::not_implemented>();
    return table;
}

// Files and folders in the order they are copied; hidden entries and links
// are left out, so the walk stays inside the folder and always ends.
QFileInfoList copiedEntries(const QString& folder)
{
    return QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                                      QDir::Name | QDir::IgnoreCase);
}

int countFiles(const QString& folder)
{
    int count = 0;
    for (const QFileInfo& entry : copiedEntries(folder)) {
        if (entry.isFile())
            ++count;
        else if (entry.isDir())
            count += countFiles(entry.absoluteFilePath());
    }
    return count;
}

// A device path without the slash that may start it: "/SYS" and "SYS"
// both name the device's folder SYS.
QString belowDeviceRoot(const QString& devicePath)
{
    return devicePath.startsWith(QLatin1Char('/')) ? devicePath.mid(1) : devicePath;
}

// The folder below the firmware folder that holds the data of a device folder.
QString localDataFolder(const QString& hex, const QString& devicePath)
{
    return Common::getFWUpdateDataPath(hex) + QLatin1Char('/') + belowDeviceRoot(devicePath);
}

// The page names a device folder, from the device's root or relative to
// it, in plain names only; its local copy must lie inside the firmware
// folder (no link leads out). A path never names a place on the computer.
bool isFirmwareDataPath(const QString& hex, const QString& devicePath)
{
    const QStringList names = belowDeviceRoot(devicePath).split(QLatin1Char('/'));
    const bool inside = std::all_of(names.begin(), names.end(), ConfinedPath::isPlainName)
                        && ConfinedPath::isBelow(Common::getFWUpdateDataPath(hex), localDataFolder(hex, devicePath));
    if (!inside)
        Logger::write(QStringLiteral("Refused firmware data path outside the firmware folder: ") + devicePath);
    return inside;
}

// A folder the device has already is no failure: a USB link answers
// false, the network link raises directory_exists.
void createFolder(kelvo::session& session, const QString& devicePath)
{
    try {
        session.create(devicePath.toUtf8().toStdString());
    } catch (const kelvo::directory_exists&) {
    }
}

}  // namespace

CPStateFlags TCWorker::copyFWData(const QString& hex, const QString& path)
{
    const QString folder = localDataFolder(hex, path);
    CPStateFlags copied = OK;
    const CPStateFlags handled = runHandled(copyFailures(), [&] {
        for (const QFileInfo& entry : copiedEntries(folder)) {
            const QString devicePath = path + QLatin1Char('/') + entry.fileName();
            if (entry.isFile()) {
                writeLocalFileToTC(entry.absoluteFilePath(), devicePath);
                const int progress = ++__fileCopyProgress;
                emit SIGNAL_fwUpdateProgress(progress, __totalFileCount.load(), OK);
                continue;
            }
            // Held while the folder's content is copied; both locks nest.
            LockedSession held(sessionGuard());
            createFolder(held.session(), devicePath);
            copied = copyFWData(hex, devicePath);
            if (!copied.testFlag(OK))
                return;
        }
    });
    return handled == OK ? copied : handled;
}

void TCWorker::SLOT_copyFWData(TCData data, const QString& path)
{
    const QString hex = data.deviceIdAsHexString();
    if (_local || !isFirmwareDataPath(hex, path)) {
        emit SIGNAL_fwDataCopied(data, GENERAL_ERROR);
        return;
    }
    __totalFileCount = countFiles(localDataFolder(hex, path));
    __fileCopyProgress = 0;
    emit SIGNAL_fwDataCopied(data, copyFWData(hex, path));
}

}  // namespace VantorLib
