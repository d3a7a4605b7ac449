#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "Common.h"
#include "DataSynchronizer.h"
#include "FileWriteCheck.h"
#include "JsObject.h"
#include "LocalFileRules.h"
#include "Logger.h"
#include "PageNames.h"

using VantorLib::Common;
using VantorLib::Logger;

// Local and offline files: files written on the computer, the device's
// offline folder and the application folder. Every path a page names goes
// through LocalFileRules first.

void DataSynchronizer::SLOT_writeFWFileToAbsolutePath(QString path, QByteArray data)
{
    SLOT_writeFileToAbsolutePath(QStringLiteral("fwupdfilezippath"), path, data);
}

// A page can fire the signals behind this slot with any path, so only a
// firmware package in a device's firmware folder is written. The session
// variable storagePath names the file once it is whole.
void DataSynchronizer::SLOT_writeFileToAbsolutePath(QString storagePath, QString path, QByteArray data)
{
    if (!LocalFileRules::isFirmwarePackagePath(path)) {
        Logger::write(QStringLiteral("Refused to write a file outside the firmware folder: ") + path);
        emit SIGNAL_fileWritten(VantorLib::FILE_OPERATION_FAILED);
        return;
    }
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? path : path.left(slash);
    if (!QDir().mkpath(folder)) {
        Logger::write(QStringLiteral("Could not create folder: ") + folder);
        emit SIGNAL_fileWritten(VantorLib::FILE_OPERATION_FAILED);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        Logger::write(QStringLiteral("Unable to open file for write : ") + path);
        emit SIGNAL_fileWritten(VantorLib::FILE_OPERATION_FAILED);
        return;
    }
    if (!VantorLib::FileWriteCheck::writeAndClose(file, data)) {
        Logger::write(QStringLiteral("Write failed for file: ") + path);
        emit SIGNAL_fileWritten(VantorLib::FILE_OPERATION_FAILED);
        return;
    }
    if (_jsObject)
        _jsObject->SLOT_saveVariable(storagePath, path);
    emit SIGNAL_fileWritten(VantorLib::OK);
}

void DataSynchronizer::SLOT_writeOfflineFile(QString url, QString content)
{
    SLOT_writeOfflineBinaryFile(url, QByteArray::fromBase64(content.toUtf8()));
}

void DataSynchronizer::SLOT_writeOfflineBinaryFile(QString url, QByteArray bytes)
{
    const QString path = LocalFileRules::offlineFile(_device.deviceId(), url);
    if (path.isEmpty()) {
        Logger::write(QStringLiteral("Refused an offline file outside the device's offline folder: ") + url);
        refuseWrite();
        return;
    }
    emit SIGNAL_writeOfflineFile(path, bytes);
}

// The file comes from the device's offline folder, under the plain name
// that the last download stored it as.
void DataSynchronizer::SLOT_writeOfflineToTCFile(QString filename, QByteArray content)
{
    const QString name = _jsObject ? _jsObject->SLOT_getVariable(QStringLiteral("storagefilename")) : QString();
    const QString source = PageNames::isPlainName(name) ? LocalFileRules::offlineFile(_device.deviceId(), name)
                                                       : QString();
    if (source.isEmpty()) {
        Logger::write(QStringLiteral("No stored download to write to the training computer: ") + name);
        refuseWrite();
        return;
    }
    emit SIGNAL_writeOfflineFileToTC(_device, source, filename, content);
}

void DataSynchronizer::SLOT_readOfflineFile(QString url)
{
    const QString path = LocalFileRules::applicationFolderFile(url);
    if (path.isEmpty()) {
        Logger::write(QStringLiteral("Refused to read a file outside the application folder: ") + url);
        if (_jsObject)
            _jsObject->SLOT_readFromLocalDone(VantorLib::FILE_OPERATION_FAILED, QString());
        return;
    }
    emit SIGNAL_readOfflineFile(path);
}

// The offline-storage result names no device: it is taken as this window's.
void DataSynchronizer::SLOT_offlineFileWrote(VantorLib::CPStateFlags flags)
{
    SLOT_fileWrote(_device, 0, flags);
}

void DataSynchronizer::SLOT_offlineFileRead(QByteArray content, VantorLib::CPStateFlags flags)
{
    const int nul = content.indexOf('\0');
    const QString text = QString::fromUtf8(nul < 0 ? content : content.left(nul));
    if (_jsObject)
        _jsObject->SLOT_readFromLocalDone(flags, text);
}

// Only this window's page is told, as for a device write.
void DataSynchronizer::refuseWrite()
{
    SLOT_fileWrote(_device, 0, VantorLib::FILE_OPERATION_FAILED);
}
