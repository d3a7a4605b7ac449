#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTime>

#include "Common.h"
#include "FileWriteCheck.h"
#include "JsObject.h"
#include "Logger.h"
#include "NestedTurns.h"
#include "PageNames.h"
#include "ProgressPercent.h"
#include "ReplyCheck.h"
#include "ReplyFacts.h"

using VantorLib::Common;
using VantorLib::FileWriteCheck;
using VantorLib::Logger;

// Map file downloads: a map is streamed chunk by chunk into the device's
// offline folder (never held whole in memory), refused as soon as the
// device's last reported free space is below its size, and shown as
// progress within the running sync phase. The page then hands the stored
// file to the device by its offline write, under "storagefilename".
//
// The progress report processes events, and aborting a reply may run the
// completion inside the abort: the cancel markers are set before any abort,
// and the completion looks at them again after every page evaluation.

namespace {

const QString kMapContentType = QStringLiteral("application/x-kelvo-map");
// Assumed until the server announces the size.
constexpr qint64 kUnannouncedSize = 536870912;
constexpr qint64 kReadBufferBytes = 1048576;

QString flagsText(VantorLib::CPStateFlags flags)
{
    return Common::stringFromStateFlags(flags);
}

// "hh:mm:ss, rate (MB/sec): r"; below one second the rate is taken over the
// milliseconds that passed.
QString durationText(const QDateTime& start, const QDateTime& end, qint64 bytes)
{
    const qint64 seconds = start.secsTo(end);
    const double elapsed = seconds > 0 ? double(seconds) : qMax<qint64>(start.msecsTo(end), 1) / 1000.0;
    return QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("hh:mm:ss")) +
           QStringLiteral(", rate (MB/sec): ") + QString::number(bytes / 1000000.0 / elapsed, 'g', 6);
}

}  // namespace

bool JsObject::SLOT_downloadFile(QString url, QString, QString contentType, QString acceptType,
                                 QString showErrorDialog)
{
    const QString fileName = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    SLOT_saveVariable(QStringLiteral("storagefilename"), fileName);
    // Only maps are streamed to a file; any other type would leave an empty
    // file behind and the page without an answer.
    if (contentType != kMapContentType) {
        Logger::write(QStringLiteral("Not a map download, refused: ") + contentType);
        emit SIGNAL_fail(QString(), flagsText(VantorLib::FILE_OPERATION_FAILED), QString());
        return false;
    }
    const QString path = mapStoragePath(fileName);
    if (path.isEmpty() || !openMapStorageFile(path)) {
        emit SIGNAL_fail(QString(), flagsText(VantorLib::FILE_OPERATION_FAILED), QString());
        return false;
    }
    _replyDialogText = showErrorDialog;
    _bytesAtLastProgress = 0;
    _fileDownloadFinished = false;
    _fileDownloadAborted = false;
    _fileAbortFlags = VantorLib::GENERAL_ERROR;
    _fileDownloadReply = nullptr;
    _downloadContentType = contentType;
    _bytesWritten = 0;
    _downloadStartTime = QDateTime::currentDateTime();
    _downloadEndTime = _downloadStartTime;
    _expectedDownloadSize = kUnannouncedSize;
    requestMapDownload(url, contentType, acceptType);
    return true;
}

// The offline folder of the device that "tcdeviceid" names, the one folder
// that the device's offline writes read from.
QString JsObject::mapStoragePath(const QString& fileName)
{
    const QString deviceId = SLOT_getVariable(QStringLiteral("tcdeviceid"));
    if (!PageNames::isDeviceId(deviceId)) {
        Logger::write(QStringLiteral("Could not create folder: no device id in \"") + deviceId +
                      QStringLiteral("\""));
        return QString();
    }
    const QString folder = Common::getDeviceOfflineDataPath(deviceId.toULongLong(nullptr, 16));
    if (!QFileInfo(folder).isDir()) {
        Logger::write(QStringLiteral("Could not create folder: ") + folder);
        return QString();
    }
    const QString path = folder + QLatin1Char('/') + fileName;
    if (!PageNames::isPlainName(fileName)) {
        Logger::write(QStringLiteral("Could not create file: ") + path);
        return QString();
    }
    return path;
}

bool JsObject::openMapStorageFile(const QString& path)
{
    _downloadFile.setFileName(path);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        QFile::remove(path);
    if (!_downloadFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::NewOnly)) {
        Logger::write(QStringLiteral("Could not create file: ") + path);
        return false;
    }
    return true;
}

void JsObject::requestMapDownload(const QString& url, const QString& contentType, const QString& acceptType)
{
    QNetworkAccessManager* manager = downloadManager();
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("Content-Type", contentType.toUtf8());
    request.setRawHeader("Accept", acceptType.toUtf8());
    addServiceKey(request);
    request.setRawHeader("Accept-Language", Common::getSettingsValue(QStringLiteral("language")).toUtf8());
    Logger::write(QStringLiteral("File downloading started."));
    Logger::write(QStringLiteral("With proxy: ") + manager->proxy().hostName() + QStringLiteral(", port: ") +
                  QString::number(manager->proxy().port()));
    _fileDownloadReply = manager->get(request);
    _fileDownloadReply->setReadBufferSize(kReadBufferBytes);
    disconnect(_fileDownloadReply, SIGNAL(finished()), nullptr, nullptr);
    disconnect(_fileDownloadReply, SIGNAL(downloadProgress(qint64,qint64)), nullptr, nullptr);
    disconnect(_fileDownloadReply, SIGNAL(readyRead()), nullptr, nullptr);
    const bool connected =
        connect(_fileDownloadReply, SIGNAL(finished()), this, SLOT(SLOT_downloadFileReceived())) &&
        connect(_fileDownloadReply, SIGNAL(downloadProgress(qint64,qint64)), this,
                SLOT(SLOT_fileDownloadProgress(qint64,qint64))) &&
        connect(_fileDownloadReply, SIGNAL(readyRead()), this, SLOT(SLOT_downloadReadyRead()));
    if (!connected)
        Logger::write(QStringLiteral(" ERROR: Could not follow the map download: it will not be saved."));
    _downloadStartTime = QDateTime::currentDateTime();
}

void JsObject::SLOT_cancelFileDownload(VantorLib::CPStateFlags status)
{
    if (_fileDownloadAborted || _fileDownloadFinished)
        return;
    _fileDownloadAborted = true;
    _fileAbortFlags = status;
    if (_fileDownloadReply && _fileDownloadReply->isRunning()) {
        Logger::write(QStringLiteral("SLOT_cancelFileDownload: abort _fileDownloadReply"));
        _fileDownloadReply->abort();
    }
}

// A size that is not announced (-1) is larger than any free space.
void JsObject::SLOT_fileDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (!_fileDownloadReply)
        return;
    _expectedDownloadSize = bytesTotal;
    if (_fileDownloadAborted)
        return;
    if (_deviceFreeSpace < quint64(bytesTotal)) {
        SLOT_cancelFileDownload(VantorLib::DISK_FULL);
        return;
    }
    _bytesAtLastProgress = bytesReceived;
    showMapDownloadProgress(ProgressPercent::of(bytesReceived, bytesTotal));
    try {
        NestedTurns::processEvents();
    } catch (...) {
        Logger::write(QStringLiteral("Could not process events."));
    }
}

// The phase numbers are the page's own variables: they reach the script
// only as numbers, else the page shows no progress.
void JsObject::showMapDownloadProgress(int percent)
{
    bool phasesAreNumber = false;
    bool phaseIsNumber = false;
    const int phases = SLOT_getVariable(QStringLiteral("major_phases")).toInt(&phasesAreNumber);
    const int phase = SLOT_getVariable(QStringLiteral("major_phase")).toInt(&phaseIsNumber);
    if (!phasesAreNumber || !phaseIsNumber)
        return;
    SLOT_evaluateJS(QStringLiteral("App.syncMain.updateSyncStatus(self.name, App.Common.countMyProgress(%0, %1, 100, %2));")
                        .arg(phases)
                        .arg(phase)
                        .arg(percent));
}

void JsObject::SLOT_downloadReadyRead()
{
    if (!_fileDownloadReply || _fileDownloadAborted)
        return;
    if (_deviceFreeSpace < quint64(_expectedDownloadSize)) {
        SLOT_cancelFileDownload(VantorLib::DISK_FULL);
        return;
    }
    QByteArray chunk;
    try {
        chunk = _fileDownloadReply->readAll();
    } catch (...) {
        Logger::write(QStringLiteral("Could not read data."));
    }
    _bytesWritten += chunk.size();
    const int percent = _expectedDownloadSize < 1 ? 0 : ProgressPercent::of(_bytesWritten, _expectedDownloadSize);
    if (!chunk.isEmpty())
        writeMapChunk(chunk, percent);
}

// A chunk that cannot be stored whole cancels the download: the stored map
// would otherwise be reported complete with bytes missing.
void JsObject::writeMapChunk(const QByteArray& chunk, int percent)
{
    if (!_downloadFile.isOpen()) {
        SLOT_cancelFileDownload(VantorLib::FILE_OPERATION_FAILED);
        return;
    }
    if (_downloadFile.write(chunk) != chunk.size()) {
        Logger::write(QStringLiteral("Could not write to file: ") + _downloadFile.fileName());
        SLOT_cancelFileDownload(VantorLib::FILE_OPERATION_FAILED);
        return;
    }
    showMapDownloadProgress(percent);
}

void JsObject::SLOT_downloadFileReceived()
{
    QNetworkReply* reply = _fileDownloadReply;
    if (!reply)
        return;
    disconnect(reply, SIGNAL(downloadProgress(qint64,qint64)), this, nullptr);
    _downloadEndTime = QDateTime::currentDateTime();
    Logger::write(QStringLiteral("Download duration: ") +
                  durationText(_downloadStartTime, _downloadEndTime, _expectedDownloadSize));
    const ReplyFacts facts = ReplyFacts::of(*reply);
    const QByteArray unread = reply->isOpen() ? reply->readAll() : QByteArray();
    logReply(facts, unread);
    judgeMapDownload(facts, unread);
    endMapDownload(reply);
}

void JsObject::judgeMapDownload(const ReplyFacts& facts, const QByteArray& unread)
{
    const int httpStatus = facts.httpStatus;
    QStringList textIds;
    QString buttons;
    QString script;
    const auto isGood = [&] {
        return ReplyCheck::forPageBridge(_contentBaseAddress)
            .isGoodNetworkReply(httpStatus, facts.reasonPhrase, facts.error, textIds, buttons, script, facts.url);
    };
    const auto failCancelled = [this] {
        emit SIGNAL_fail(QString(), flagsText(_fileAbortFlags | VantorLib::FW_UPDATE_FAILED), QString());
    };
    if (_replyDialogText == QLatin1String("true") && !isGood()) {
        Logger::write(QStringLiteral("Show offline error dialog."));
        emit SIGNAL_showOfflineDialog(__progressHtmlFile, textIds, buttons, script);
        return;
    }
    if (_fileDownloadAborted)
        return failCancelled();
    if (!arrivedWhole(facts, _bytesWritten + unread.size(), QStringLiteral("Map download"))) {
        emit SIGNAL_fail(QString(), flagsText(VantorLib::FW_UPDATE_FAILED | VantorLib::INVALID_CONTENT), QString());
        return;
    }
    if (_replyDialogText != QLatin1String("false") && !(isGood() && pageAcceptsReply(httpStatus))) {
        if (_fileDownloadAborted)
            return failCancelled();
        emit SIGNAL_fail(QString(), flagsText(VantorLib::FW_UPDATE_FAILED | VantorLib::INVALID_CONTENT), QString());
        return;
    }
    _replyDialogText = QStringLiteral("true");
    if (!storeMapTail(unread)) {
        emit SIGNAL_fail(QString(), flagsText(VantorLib::FILE_OPERATION_FAILED | VantorLib::FW_UPDATE_FAILED),
                         QString());
        return;
    }
    _localBuffer.append(unread);
    const QString size = QString::number(_expectedDownloadSize);
    Logger::write(QStringLiteral("data=") + size);
    const QString status = QString::number(httpStatus);
    if (pageAcceptsReply(httpStatus))
        emit SIGNAL_fileRead(size, status, QString());
    else
        emit SIGNAL_fail(QString(), status, QString());
    emit SIGNAL_resizeView(webView());
}

// A map is complete only when all its bytes are on disk: the file buffers,
// so the last of them may fail only at the flush or at the close.
bool JsObject::storeMapTail(const QByteArray& unread)
{
    const qint64 mapSize = _bytesWritten + unread.size();
    const bool stored = _downloadFile.isOpen() && FileWriteCheck::writeAll(_downloadFile, unread)
                        && FileWriteCheck::close(_downloadFile)
                        && QFileInfo(_downloadFile.fileName()).size() == mapSize;
    if (!stored)
        Logger::write(QStringLiteral("Map download failed, the map could not be stored whole (") +
                      QString::number(mapSize) + QStringLiteral(" bytes): ") + _downloadFile.fileName());
    return stored;
}

// The reply's own signals are cut first: aborting it here must not run the
// completion a second time.
void JsObject::endMapDownload(QNetworkReply* reply)
{
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning()) {
        Logger::write(QStringLiteral("Net reply isRunning -> aborting"));
        reply->abort();
    }
    if (_downloadFile.isOpen())
        _downloadFile.close();
    reply->deleteLater();
    _fileDownloadReply = nullptr;
    _fileDownloadFinished = true;
}

// The page changed its layout: the window fits itself to it again.
void JsObject::SLOT_resizeme()
{
    emit SIGNAL_resizeView(webView());
}
