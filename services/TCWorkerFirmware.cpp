// Firmware update: a package unpacked into the device's firmware folder and
// its image files written to the device, one update file installed as
// "update.zip", and the device's debug interface switched. Each device step
// takes the guard and the session lock on its own, so a long update never
// holds the session between steps.
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sstream>
#include <stdexcept>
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

using Table = FailureTable;

const CPStateFlags kFirmwareFailed = FW_UPDATE_FAILED | GENERAL_ERROR;

const FailureTable& firmwareFailures()
{
    static const FailureTable table = FailureTable::causes()
                                          .without<kelvo::invalid_parameter>()
                                          .without<kelvo::not_implemented>()
                                          .without<kelvo::checksum_failure>()
                                          .withOperation(FW_UPDATE_FAILED);
    return table;
}

// A busy session is the device's business here: TC_BUSY.
const FailureTable& debugInterfaceFailures()
{
    static const FailureTable table = FailureTable({Table::row<kelvo::system_busy>(TC_BUSY),
                                                    Table::row<kelvo::operation_canceled>(CANCELLED),
                                                    Table::row<kelvo::no_such_file_or_directory>(FILE_OR_DIR_NOT_FOUND),
                                                    Table::row<kelvo::invalid_content>(INVALID_CONTENT),
                                                    Table::row<kelvo::disk_full>(DISK_FULL),
                                                    Table::row<kelvo::link_lost>(TC_CONNECTION_LOST),
                                                    Table::row<kelvo::operation_timed_out>(OPERATION_TIMED_OUT)},
                                                   GENERAL_ERROR)
                                          .withOperation(FW_UPDATE_FAILED);
    return table;
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString firmwareFolderOf(const TCData& data)
{
    return Common::getFWUpdateDataPath(data.deviceIdAsHexString());
}

// The page names the file; only one of the device's own firmware folder
// may go to the device.
bool isFirmwareFile(const QString& fw, const QString& file)
{
    if (ConfinedPath::isBelow(fw, file))
        return true;
    Logger::write(QStringLiteral("Refused firmware file outside the device's firmware folder: ") + file);
    return false;
}

// Removes every entry of folder, hidden ones included (links as links),
// except keep and the folders on the way to it: no file of an earlier
// package may be flashed with this one. False when something stays.
bool clearExcept(const QString& folder, const QString& keep)
{
    const QString kept = QFileInfo(keep).canonicalFilePath();
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool cleared = true;
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        const bool realFolder = entry.isDir() && !entry.isSymLink();
        if (!entry.isSymLink() && entry.canonicalFilePath() == kept)
            continue;
        if (realFolder && kept.startsWith(entry.canonicalFilePath() + QLatin1Char('/'))) {
            cleared = clearExcept(path, keep) && cleared;
            continue;
        }
        if (!(realFolder ? QDir(path).removeRecursively() : QFile::remove(path))) {
            Logger::write(QStringLiteral("Could not remove a file of an earlier firmware package: ") + path);
            cleared = false;
        }
    }
    return cleared;
}

// Room on the device for the whole firmware folder: OK, or the failed
// result of making room.
CPStateFlags roomForFirmware(TCWorker& worker, const QString& fw)
{
    const quint64 needed = Common::getDirTotalSize(fw);
    quint64 free = worker.getFreeSpace();
    if (needed <= free)
        return OK;
    Logger::write(QStringLiteral("Not enough room. Needed %1 now %2").arg(needed).arg(free));
    const CPStateFlags made = worker.makeRoomFor(needed, free);
    if (!made.testFlag(OK)) {
        Logger::write(QStringLiteral("Could not make room for firmware update."));
        return made;
    }
    free = worker.getFreeSpace();
    Logger::write(QStringLiteral("There is now enough room. Needed %1 now %2").arg(needed).arg(free));
    return OK;
}

void writeIfPresent(TCWorker& worker, const QDir& fw, const QString& name)
{
    const QFileInfo file(fw.filePath(name));
    if (file.exists())
        worker.writeLocalFileToTC(file.absoluteFilePath(), name);
}

// The images in the order the device expects them; the system image last,
// and a package without one fails there.
void writeFirmwareImages(TCWorker& worker, const QString& fw)
{
    const QDir folder(fw);
    writeIfPresent(worker, folder, QStringLiteral("BTUPDAT.BIN"));
    writeIfPresent(worker, folder, QStringLiteral("TCHUPDAT.BIN"));
    const QStringList scuFiles =
        folder.entryList({QStringLiteral("*.SCU")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : scuFiles) {
        qDebug() << "Firmware SCU file:" << name;
        writeIfPresent(worker, folder, name);
    }
    worker.writeLocalFileToTC(folder.filePath(QStringLiteral("SYSUPDAT.IMG")), QStringLiteral("/SYSUPDAT.IMG"));
}

// Unpacks the package into the emptied firmware folder; the number of
// entries unpacked, 0 on failure.
int unpackPackage(const QString& updateFile, const QString& fw)
{
    if (!clearExcept(fw, updateFile))
        return 0;
    const QStringList files = Common::extractDir(updateFile, fw);
    __totalFileCount = files.size();
    __fileCopyProgress = 0;
    if (files.isEmpty())
        Logger::write(QStringLiteral("Extracted firmware.zip directory was empty."));
    return files.size();
}

}  // namespace

// --- helpers ---

void TCWorker::deleteFWDirectories(const QList<QFileInfo>& dirs)
{
    for (const QFileInfo& dir : dirs) {
        try {
            LockedSession held(sessionGuard());
            held.session().remove(utf8(QStringLiteral("SYS/") + dir.fileName()));
        } catch (const kelvo::no_such_file_or_directory&) {
            // The device never had this folder: nothing to remove.
        }
    }
}

void TCWorker::writeLocalFileToTC(const QString& localPath, const QString& devicePath)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::write(QStringLiteral("Unable to open file for read: ") + localPath);
        throw std::runtime_error("Unable to open file for read");
    }
    std::istringstream content(file.readAll().toStdString());
    file.close();
    LockedSession held(sessionGuard());
    held.session().write(utf8(devicePath), content);
}

// --- requests ---

void TCWorker::SLOT_updateFW(TCData data, QString updateFile, bool makeRoom)
{
    if (_local) {
        emit SIGNAL_firmwareUpdated(data, kFirmwareFailed);
        return;
    }
    const QString fw = firmwareFolderOf(data);
    if (!isFirmwareFile(fw, updateFile) || unpackPackage(updateFile, fw) == 0) {
        emit SIGNAL_firmwareUpdated(data, kFirmwareFailed);
        return;
    }
    const QList<QFileInfo> sysFolders =
        QDir(fw + QStringLiteral("/SYS")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Unpacked, the package is not needed any more and must not count as
    // firmware in the room check.
    QFile::remove(updateFile);
    CPStateFlags room = OK;
    const CPStateFlags written = runHandled(firmwareFailures(), [&] {
        deleteFWDirectories(sysFolders);
        room = makeRoom ? roomForFirmware(*this, fw) : OK;
        if (room == OK)
            writeFirmwareImages(*this, fw);
    });
    emit SIGNAL_firmwareUpdated(data, room == OK ? written : room | FW_UPDATE_FAILED);
}

void TCWorker::SLOT_KFTP_installUpdate(TCData data, QString updateFile, bool makeRoom)
{
    if (_local) {
        emit SIGNAL_KFTP_installUpdateCompleted(data, kFirmwareFailed);
        return;
    }
    __fileCopyProgress = 0;
    const QString fw = firmwareFolderOf(data);
    if (!isFirmwareFile(fw, updateFile)) {
        emit SIGNAL_KFTP_installUpdateCompleted(data, kFirmwareFailed);
        return;
    }
    CPStateFlags room = OK;
    const CPStateFlags written = runHandled(firmwareFailures(), [&] {
        // The room is measured for the firmware folder, as for a package.
        room = makeRoom ? roomForFirmware(*this, fw) : OK;
        if (room == OK)
            writeLocalFileToTC(updateFile, QStringLiteral("update.zip"));
    });
    emit SIGNAL_KFTP_installUpdateCompleted(data, room == OK ? written : room | FW_UPDATE_FAILED);
}

void TCWorker::SLOT_ADB_enable(TCData data, bool enable)
{
    CPStateFlags flags = kFirmwareFailed;
    if (!_local)
        flags = runOperation(debugInterfaceFailures(), [&](kelvo::session& session) { session.enable_adb(enable); });
    emit SIGNAL_ADBenableCompleted(data, enable, flags);
}

}  // namespace VantorLib
