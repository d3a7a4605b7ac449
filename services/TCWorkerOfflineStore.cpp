// The offline file store of the offline-storage worker: files on the
// computer, read from the application's offline folder (or the built-in
// resources) and written to the private temporary data folder. Names that
// lead anywhere else are refused as failed operations.
#include <QDir>
#include <QFile>

#include "FileWriteCheck.h"
#include "Logger.h"
#include "OfflineStorePaths.h"
#include "TCWorker.h"

namespace VantorLib {

namespace {

CPStateFlags storeFile(const QString& file, const QByteArray& data)
{
    const QString path = OfflineStorePaths::writable(file);
    if (path.isEmpty()) {
        Logger::write(QStringLiteral(" ERROR: Refused offline file write, the path leaves the temporary data "
                                     "folder or is no plain file: ")
                      + file);
        return FILE_OPERATION_FAILED;
    }
    const QString folder = file.left(file.lastIndexOf(QLatin1Char('/')));
    if (!QDir().mkpath(folder)) {
        Logger::write(QStringLiteral("Could not create folder: ") + folder);
        return FILE_OPERATION_FAILED;
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Logger::write(QStringLiteral("Unable to open file for write : ") + file);
        return FILE_OPERATION_FAILED;
    }
    if (!FileWriteCheck::writeAndClose(out, data)) {
        Logger::write(QStringLiteral("Write failed for file: ") + file);
        return FILE_OPERATION_FAILED;
    }
    return OK;
}

}  // namespace

bool TCWorker::isLocalFile(QString file)
{
    return !OfflineStorePaths::existing(file, _rootPath).isEmpty();
}

void TCWorker::SLOT_readOfflineFile(QString file)
{
    QFile source(OfflineStorePaths::readable(file, _rootPath));
    if (source.fileName().isEmpty() || !source.open(QIODevice::ReadOnly)) {
        emit SIGNAL_offLineFileRead(QByteArray(), FILE_OPERATION_FAILED);
        return;
    }
    emit SIGNAL_offLineFileRead(source.readAll(), OK);
}

void TCWorker::SLOT_writeOfflineFile(QString file, QByteArray data)
{
    emit SIGNAL_offLineFileWrote(storeFile(file, data));
}

void TCWorker::SLOT_isOfflineFile(QString file)
{
    emit SIGNAL_offLineFileExists(isLocalFile(file) ? FILE_EXISTS : FILE_OR_DIR_NOT_FOUND);
}

}  // namespace VantorLib
