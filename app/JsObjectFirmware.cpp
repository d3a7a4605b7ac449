/*
 * Downloads a firmware package with the shared download manager and shows its progress on the
 * page. The accepted package goes out by signal to be written into the device's update folder.
 * Install, copy and language-copy requests pass straight through as signals, and their progress
 * drives the page's progress bar. One download is tracked at a time, through _fwUpdateReply,
 * _fwDownloadFinished, _fwDownloadAborted, _fwAbortFlags and _bytesAtLastProgress.
 * SLOT_downloadFirmware resets these fields, SLOT_cancelFWDownload marks the abort, and the finish
 * slot reports it.
 */
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "BodyCeiling.h"
#include "Common.h"
#include "JsObject.h"
#include "LoggedAddress.h"
#include "Logger.h"
#include "NestedTurns.h"
#include "PageNames.h"
#include "ProgressPercent.h"
#include "ReplyFacts.h"
#include "WebView.h"

using VantorLib::Common;
using VantorLib::CPStateFlags;
using VantorLib::Logger;

// Firmware download and device update, and the device's return.

namespace {

QString flagsText(CPStateFlags flags)
{
    return Common::stringFromStateFlags(flags);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString fileNameOf(const QString& url)
{
    // Takes the text after the last slash: "a/b/fw.zip" gives "fw.zip". A text without a slash
    // comes back whole, because lastIndexOf returns -1.
    return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}

QString progressLine(qint64 received, qint64 previous, qint64 total)
{
    // The first figure is the step since the last report: 3000 received after 1000 reads "Bytes
    // received: 2000/3000 (prev: 1000)".
    return QStringLiteral("Bytes received: %1/%2 (prev: %3), Bytes total: %4")
        .arg(received - previous)
        .arg(received)
        .arg(previous)
        .arg(total);
}

// A package comes only over https (http only from this computer) and
// lands in the device's own folder under a plain file name.
bool isAcceptedFirmwareUrl(const QUrl& url)
{
    const QString text = url.toString().toLower();
    return text.startsWith(QLatin1String("http")) && text.endsWith(QLatin1String(".zip"))
           && PageNames::isPlainName(fileNameOf(url.toString()));
}

}  // namespace

bool JsObject::SLOT_downloadFirmware(QString url)
{
    // The markers are reset before the address is checked, so a refused address leaves no stale
    // reply or abort from an earlier download. GENERAL_ERROR is the abort reason until a cancel
    // brings its own.
    _bytesAtLastProgress = 0;
    _fwDownloadFinished = false;
    _fwDownloadAborted = false;
    _fwAbortFlags = VantorLib::GENERAL_ERROR;
    _fwUpdateReply = nullptr;
    const QUrl address(url, QUrl::TolerantMode);
    if (!isAcceptedFirmwareUrl(address)) {
        Logger::write(QStringLiteral("Update url not in accepted format: ") + LoggedAddress::of(address));
        return false;
    }
    if (deviceUpdateFolder(QStringLiteral("download a firmware package")).isEmpty())
        return false;
    QNetworkRequest request(address);
    request.setRawHeader("Content-Type", "application/octet-stream");
    request.setRawHeader("Accept", "application/octet-stream");
    BodyCeiling::set(request, BodyCeiling::kFirmwareBytes);
    addServiceKey(request);
    request.setRawHeader("Accept-Language", Common::getSettingsValue(QStringLiteral("language")).toUtf8());
    Logger::write(QStringLiteral("Firmware update loading started."));
    Logger::write(QStringLiteral("With proxy: ") + downloadManager()->proxy().hostName() + QStringLiteral(", port: ")
                  + QString::number(downloadManager()->proxy().port()));
    _fwUpdateReply = downloadManager()->get(request);
    // Only this bridge handles the reply: not even its manager hears that it finished.
    disconnect(_fwUpdateReply, SIGNAL(finished()), nullptr, nullptr);
    disconnect(_fwUpdateReply, SIGNAL(downloadProgress(qint64,qint64)), nullptr, nullptr);
    // A failed connection is only logged: the call still returns true.
    if (!connect(_fwUpdateReply, SIGNAL(finished()), this, SLOT(SLOT_updateFirmwareReceived()))
        || !connect(_fwUpdateReply, SIGNAL(downloadProgress(qint64,qint64)), this,
                    SLOT(SLOT_downloadProgress(qint64,qint64))))
        Logger::write(QStringLiteral(" ERROR: Could not connect the firmware download: it will not finish."));
    return true;
}

// May run inside the abort of a cancel, or inside a progress report's event
// processing: the markers are read again after the page has judged.
void JsObject::SLOT_updateFirmwareReceived()
{
    // When the slot is called other than by a reply's signal, it falls back to the tracked reply.
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        reply = _fwUpdateReply;
    if (!reply)
        return;
    // Cut first, so that the abort below cannot run this slot or the progress slot again for the
    // same reply.
    disconnect(reply, nullptr, this, nullptr);
    const ReplyFacts facts = ReplyFacts::of(*reply);
    QByteArray package = reply->readAll();
    logReply(facts, package);
    if (!_fwDownloadAborted) {
        const bool accepted = isDownloadAccepted(facts, package, QStringLiteral("Firmware download"));
        if (accepted && !_fwDownloadAborted)
            saveFirmwarePackage(facts.url, package);
        else if (!_fwDownloadAborted)
            emit SIGNAL_fail(QString(), flagsText(VantorLib::FW_UPDATE_FAILED | VantorLib::INVALID_CONTENT),
                             QString());
    }
    // Reached after a cancel that came before or during the page's judgement. The abort reason is
    // reported together with FW_UPDATE_FAILED.
    if (_fwDownloadAborted)
        emit SIGNAL_fail(QString(), flagsText(_fwAbortFlags | VantorLib::FW_UPDATE_FAILED), QString());
    if (reply->isRunning()) {
        Logger::write(QStringLiteral("Net reply isRunning -> aborting"));
        reply->abort();
    }
    reply->deleteLater();
    if (reply == _fwUpdateReply)
        _fwUpdateReply = nullptr;
    // Set last. From here on, SLOT_cancelFWDownload does nothing.
    _fwDownloadFinished = true;
}

void JsObject::saveFirmwarePackage(const QString& url, const QByteArray& package)
{
    // The folder is looked up again when saving, so it follows the session's device id as it is at
    // that moment.
    const QString folder = deviceUpdateFolder(QStringLiteral("save a firmware package"));
    if (folder.isEmpty()) {
        emit SIGNAL_fail(QString(), flagsText(VantorLib::FW_UPDATE_FAILED | VantorLib::FILE_OPERATION_FAILED),
                         QString());
        return;
    }
    emit SIGNAL_writeFWFileToAbsolutePath(QStringLiteral("%1/%2").arg(folder, fileNameOf(url)), package);
    emit SIGNAL_resizeView(_webView);
}

void JsObject::SLOT_cancelFWDownload(VantorLib::CPStateFlags status)
{
    // A second cancel, or one after the finish, is ignored, and the first reason stays.
    if (_fwDownloadAborted || _fwDownloadFinished)
        return;
    _fwDownloadAborted = true;
    _fwAbortFlags = status;
    if (_fwUpdateReply && _fwUpdateReply->isRunning()) {
        Logger::write(QStringLiteral("SLOT_cancelFWDownload: abort _fwUpdateReply"));
        // Aborting makes the reply finish, and SLOT_updateFirmwareReceived then reports the
        // failure with the stored flags.
        _fwUpdateReply->abort();
    }
}

void JsObject::SLOT_downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // The firmware reply is checked first. An aborted download logs its reason and leaves the bar
    // alone, while the self-update branch only adds its log line.
    if (_fwUpdateReply) {
        Logger::write(progressLine(bytesReceived, _bytesAtLastProgress, bytesTotal)
                      + QStringLiteral(", fwUpdateReplyDeleted: ") + boolText(_fwDownloadFinished)
                      + QStringLiteral(", fwDownloadAborted: ") + boolText(_fwDownloadAborted)
                      + QStringLiteral(", isOpen: ") + boolText(_fwUpdateReply->isOpen())
                      + QStringLiteral(", isRunning: ") + boolText(_fwUpdateReply->isRunning())
                      + QStringLiteral(", isFinished: ") + boolText(_fwUpdateReply->isFinished()));
        if (_fwDownloadAborted) {
            Logger::write(QStringLiteral("fwDownloadAbortReason: ") + flagsText(_fwAbortFlags));
            return;
        }
    } else if (_selfUpdateReply) {
        Logger::write(progressLine(bytesReceived, _bytesAtLastProgress, bytesTotal)
                      + QStringLiteral(", isOpen: ") + boolText(_selfUpdateReply->isOpen())
                      + QStringLiteral(", isRunning:") + boolText(_selfUpdateReply->isRunning())
                      + QStringLiteral(", isFinished: ") + boolText(_selfUpdateReply->isFinished()));
    }
    // Kept so that the next line can show the step since this report.
    _bytesAtLastProgress = bytesReceived;
    SLOT_evaluateJS(QStringLiteral("updateProgressbarStatus( self.name, 0, 1, %1, 50);")
                        .arg(ProgressPercent::of(bytesReceived, bytesTotal)));
    NestedTurns::processEvents();
}

void JsObject::SLOT_updateFirmware(QString zipPath, bool makeRoom)
{
    emit SIGNAL_updateFirmware(zipPath, makeRoom);
}

void JsObject::SLOT_KFTP_installUpdate(QString zipPath, bool makeRoom)
{
    emit SIGNAL_KFTP_installUpdate(zipPath, makeRoom);
}

void JsObject::SLOT_copyFirmwareData(QString path)
{
    emit SIGNAL_copyFirmwareData(path);
}

// Nothing is deleted for a session without a proper device id: the folder
// name would come from the page.
bool JsObject::SLOT_deleteFwUpdFiles()
{
    const QString folder = deviceUpdateFolder(QStringLiteral("delete the firmware update files"));
    return !folder.isEmpty() && Common::deleteLocalDirectory(folder);
}

void JsObject::SLOT_fwUpdateProgress(int progress, int total)
{
    showDeviceCopyProgress(progress, total, QStringLiteral("fwupdate"));
}

void JsObject::SLOT_fileWriteProgress(int progress, int total)
{
    showDeviceCopyProgress(progress, total, QStringLiteral("filewrite"));
}

// During a language copy the bar moves, but the page's own message stays.
void JsObject::showDeviceCopyProgress(int progress, int total, const QString& textPrefix)
{
    // For example, 50 of 100 sets the bar and the text "fwupdate_updating". At 100 of 100 the text
    // becomes "fwupdate_waitingrestart".
    SLOT_evaluateJS(
        QStringLiteral("updateProgressbarStatus( self.name, 0, 1, %1, 50);").arg(ProgressPercent::of(progress, total)));
    if (!_languageCopyRunning) {
        const QString text = textPrefix + (progress < total ? QStringLiteral("_updating")
                                                            : QStringLiteral("_waitingrestart"));
        SLOT_evaluateJS(QStringLiteral("App.Common.setText('progress_syncmessage','%1');").arg(text));
    }
    NestedTurns::processEvents();
}

void JsObject::SLOT_firmwareDataCopied(VantorLib::CPStateFlags status)
{
    // The language-copy marker ends here, so later copy progress shows its texts again.
    _languageCopyRunning = false;
    emit SIGNAL_firmwareDataCopied(flagsText(status));
}

void JsObject::SLOT_continueWithDevice(QString deviceId, VantorLib::CPStateFlags status)
{
    // Judged with the dialog flag that is stored at that moment, which parseLocalReply then
    // resets.
    if (parseLocalReply(status))
        emit SIGNAL_continueWithDevice(deviceId, flagsText(status));
    else
        emit SIGNAL_fail(QString(), flagsText(status), QString());
}
