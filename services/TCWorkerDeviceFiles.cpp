// Device files: read, write, merge, folder creation and removals, and the
// copy of a file from the device's offline folder onto the device. In local
// mode reads and writes act on the computer's files below rootPath.
#include <QDateTime>
#include <QFile>
#include <fstream>
#include <sstream>
#include <string>

#include "Common.h"
#include "ConfinedPath.h"
#include "DeviceFileSink.h"
#include "FileWriteCheck.h"
#include "Logger.h"
#include "TCWorker.h"
#include "TransferRate.h"
#include "kelvo/exceptions.hpp"
#include "kelvo/session.hpp"

namespace VantorLib {

namespace {

const CPStateFlags kFileFailed = FILE_OPERATION_FAILED | GENERAL_ERROR;

// Writes and merges; a bad path is a general failure here.
const FailureTable& writeFailures()
{
    static const FailureTable table = FailureTable::fileOperations().without<kelvo::invalid_parameter>();
    return table;
}

const FailureTable& createFailures()
{
    static const FailureTable table = FailureTable::fileOperations().without<kelvo::invalid_content>();
    return table;
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// rootPath + file, as local mode names a device path on the computer, when
// that stays below rootPath (the path comes from a page); else empty.
QString localFile(const QString& rootPath, const QString& file)
{
    const QString path = rootPath + file;
    if (ConfinedPath::isBelow(rootPath, path))
        return path;
    Logger::write(QStringLiteral("Refused path outside the local training computer folder: ") + file);
    return QString();
}

CPStateFlags readLocalFile(const QString& path, QByteArray& fileData)
{
    if (path.isEmpty())
        return kFileFailed;
    QFile local(path);
    if (!local.open(QIODevice::ReadOnly)) {
        Logger::write(QStringLiteral("Unable to open file for read: ") + path);
        return kFileFailed;
    }
    fileData = local.readAll();
    return OK;
}

// bytesWritten: 0 when the file does not open, -1 when writing it fails.
// The lines name the file as the request did, without rootPath.
CPStateFlags writeLocalFile(const QString& path, const QString& file, const QByteArray& fileData,
                            qlonglong& bytesWritten)
{
    bytesWritten = 0;
    if (path.isEmpty())
        return kFileFailed;
    QFile local(path);
    if (!local.open(QIODevice::WriteOnly)) {
        Logger::write(QStringLiteral("Unable to open file for write : ") + file);
        return kFileFailed;
    }
    if (!FileWriteCheck::writeAndClose(local, fileData)) {
        Logger::write(QStringLiteral("Write failed for file: ") + file);
        bytesWritten = -1;
        return kFileFailed;
    }
    bytesWritten = fileData.size();
    return OK;
}

// The source is named by the page, so it must be a file of this device's
// offline folder; the size of one that opens, else -1.
qint64 sourceSize(const QString& srcPath, quint64 deviceId)
{
    const QString folder = Common::getDeviceOfflineDataPath(deviceId);
    if (!ConfinedPath::isBelow(folder, srcPath)) {
        Logger::write(QStringLiteral("Refused file outside the device's offline folder: ") + srcPath);
        return -1;
    }
    QFile source(srcPath);
    if (!source.open(QIODevice::ReadOnly)) {
        Logger::write(QStringLiteral("Unable to open file for read: ") + srcPath);
        return -1;
    }
    return source.size();
}

// The flags of a removal as the file and folder slots answer them.
CPStateFlags withFileOperationBit(CPStateFlags removal)
{
    return removal == OK ? removal : removal | FILE_OPERATION_FAILED;
}

}  // namespace

// The bytes go straight into the sink, which stops the read beyond its
// ceiling (a refused byte and a cancel). Whatever the device library makes
// of that, the read has failed; a cancel that it did not take is withdrawn
// when the session lock goes.
CPStateFlags TCWorker::readDeviceFile(const QString& devicePath, QByteArray& content)
{
    kelvo::session* reading = nullptr;
    DeviceFileSink sink([&reading] {
        if (reading)
            reading->cancel();
    });
    const CPStateFlags flags = runOperation(FailureTable::fileReads(), [&](kelvo::session& session) {
        reading = &session;
        std::ostream out(&sink);
        session.read(utf8(devicePath), out);
    });
    if (sink.overflowed()) {
        Logger::write(QStringLiteral(" ERROR: Read stopped: the device file ") + devicePath
                      + QStringLiteral(" is larger than ") + QString::number(sink.ceiling())
                      + QStringLiteral(" bytes, more than any file of a training computer."));
        return kFileFailed;
    }
    content = sink.take();
    return flags;
}

void TCWorker::SLOT_readFile(TCData data, QString file)
{
    QByteArray fileData;
    CPStateFlags flags;
    if (_local) {
        flags = readLocalFile(localFile(_rootPath, file), fileData);
    } else {
        flags = readDeviceFile(file, fileData);
    }
    if (flags != OK)
        fileData.clear();
    Common::logStateFlags(flags);
    emit SIGNAL_fileRead(data, fileData, flags);
}

void TCWorker::SLOT_writeFile(TCData data, QString file, QByteArray fileData)
{
    qlonglong bytesWritten = 0;
    CPStateFlags flags;
    if (_local) {
        flags = writeLocalFile(localFile(_rootPath, file), file, fileData, bytesWritten);
    } else {
        flags = runOperation(writeFailures(), [&](kelvo::session& session) {
            std::istringstream in(fileData.toStdString());
            session.write(utf8(file), in);
        });
        bytesWritten = flags == OK ? fileData.size() : 0;
    }
    Common::logStateFlags(flags);
    emit SIGNAL_fileWrote(data, bytesWritten, flags);
}

// The content argument is not used: the file on disk is what is sent.
void TCWorker::SLOT_writeOfflineFileToTC(TCData data, QString srcPath, QString dstPath, QByteArray)
{
    if (_local) {
        Logger::write(QStringLiteral("No training computer to write to: ") + dstPath);
        Common::logStateFlags(kFileFailed);
        emit SIGNAL_fileWrote(data, 0, kFileFailed);
        return;
    }
    const qint64 size = sourceSize(srcPath, _data.deviceId());
    if (size < 0) {
        Common::logStateFlags(kFileFailed);
        emit SIGNAL_fileWrote(data, 0, kFileFailed);
        return;
    }
    bool sent = false;
    CPStateFlags flags = runOperation(writeFailures(), [&](kelvo::session& session) {
        std::ifstream in(srcPath.toLocal8Bit().toStdString(), std::ios::binary);
        if (!in.is_open()) {
            Logger::write(QStringLiteral("Failed to open input file '") + srcPath + QStringLiteral("'."));
            return;
        }
        try {
            const QDateTime start = QDateTime::currentDateTime();
            session.write(dstPath.toLocal8Bit().toStdString(), in);
            const qint64 seconds = start.msecsTo(QDateTime::currentDateTime()) / 1000;
            Logger::write(TransferRate::describe(size, seconds));
            sent = true;
        } catch (const kelvo::exception&) {
            throw;
        } catch (const std::exception& e) {
            Logger::write(QStringLiteral(" ERROR: Failed! Exception caught: ") + QString::fromUtf8(e.what()));
        }
    });
    if (flags == OK && !sent)
        flags = kFileFailed;
    Common::logStateFlags(flags);
    emit SIGNAL_fileWrote(data, flags == OK ? size : 0, flags);
}

void TCWorker::SLOT_mergeFile(TCData data, QString file, QByteArray fileData)
{
    CPStateFlags flags = NOT_IMPLEMENTED | FILE_OPERATION_FAILED;
    if (!_local) {
        flags = runOperation(writeFailures(), [&](kelvo::session& session) {
            std::istringstream in(fileData.toStdString());
            session.merge(utf8(file), in);
        });
    }
    Common::logStateFlags(flags);
    emit SIGNAL_fileMerged(data, flags);
}

void TCWorker::SLOT_createDirectory(TCData data, QString path)
{
    path.replace(QStringLiteral("//"), QStringLiteral("/"));
    CPStateFlags flags;  // a local worker creates nothing and answers no bit
    if (!_local) {
        bool created = false;
        flags = runOperation(createFailures(), [&](kelvo::session& session) { created = session.create(utf8(path)); });
        if (flags == OK && !created) {
            // Only the USB links answer false, for a folder that exists.
            Logger::write(QStringLiteral("Directory already exists!"));
            flags = DIRECTORY_EXISTS | FILE_OPERATION_FAILED;
        }
    }
    Common::logStateFlags(flags);
    emit SIGNAL_directoryCreated(data, flags);
}

// Files and folders are removed alike, whatever the type.
CPStateFlags TCWorker::deleteEntry(const QString& path, kelvo::entry::type_t)
{
    if (_local)
        return GENERAL_ERROR;
    bool removed = false;
    // Cause bits alone: the remove slots add their operation bit themselves.
    const CPStateFlags flags =
        runOperation(FailureTable::entryOperations(), [&](kelvo::session& session) { removed = session.remove(utf8(path)); });
    if (flags != OK || removed)
        return flags;
    // Only the USB links answer false, for an entry that is missing.
    Logger::write(QStringLiteral("Failed remove: ") + path);
    return GENERAL_ERROR;
}

void TCWorker::SLOT_removeFile(TCData data, QString path)
{
    const CPStateFlags flags = withFileOperationBit(deleteEntry(path, kelvo::entry::file));
    Common::logStateFlags(flags);
    emit SIGNAL_fileRemoved(data, flags);
}

void TCWorker::SLOT_removeDirectory(TCData data, QString path)
{
    const CPStateFlags flags = withFileOperationBit(deleteEntry(path, kelvo::entry::directory));
    Common::logStateFlags(flags);
    emit SIGNAL_directoryRemoved(data, flags);
}

// A cancelled removal answers CANCELLED alone here.
void TCWorker::SLOT_removeEntry(TCData data, QString path)
{
    const CPStateFlags removal = deleteEntry(path, kelvo::entry::none);
    const CPStateFlags flags = removal == CANCELLED ? removal : withFileOperationBit(removal);
    Common::logStateFlags(flags);
    emit SIGNAL_entryRemoved(data, flags);
}

// Every entry is tried; the answer is the union of their cause bits.
void TCWorker::SLOT_removeEntries(TCData data, QStringList entries)
{
    CPStateFlags flags;
    for (const QString& path : entries)
        flags |= deleteEntry(path, kelvo::entry::none);
    Common::logStateFlags(flags);
    emit SIGNAL_entriesRemoved(data, flags);
}

}  // namespace VantorLib
