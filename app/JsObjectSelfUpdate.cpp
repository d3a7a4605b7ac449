#include <QFile>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "BodyCeiling.h"
#include "Common.h"
#include "FileWriteCheck.h"
#include "FinishedInstallers.h"
#include "JsObject.h"
#include "LoggedAddress.h"
#include "Logger.h"
#include "PageNames.h"
#include "ReplyFacts.h"

using VantorLib::Common;
using VantorLib::Logger;

// Application self-update download: the library files, then the installer,
// one after the other from one base address into the self-update folder.
// The saved installer is handed to the application controller, which opens
// it; so the address must be https (or this computer), every name a plain
// name inside the folder, and no saved file gets an execute bit.

namespace {

// ".deb": on Linux a new version is the distribution's package.
const QStringList kInstallerEndings = {QStringLiteral(".exe"), QStringLiteral(".dmg"), QStringLiteral(".app"),
                                       QStringLiteral(".zip"), QStringLiteral(".pkg"), QStringLiteral(".deb")};
// Marks the replies of this download: the download manager's finished
// signal also carries the replies of the firmware and map downloads.
const char* const kSelfUpdateReply = "selfUpdateReply";

bool hasInstallerEnding(const QString& fileName)
{
    const QString lower = fileName.toLower();
    for (const QString& ending : kInstallerEndings)
        if (lower.endsWith(ending))
            return true;
    return false;
}

bool arePlainNames(const QStringList& names)
{
    for (const QString& name : names)
        if (!PageNames::isPlainName(name))
            return false;
    return true;
}

}  // namespace

bool JsObject::SLOT_updateCorvane(QString url, QString filename, QStringList libs)
{
    const QString address = url + QLatin1Char('/') + filename;
    Logger::write(QStringLiteral("Update Corvane: ") + LoggedAddress::of(address));
    if (!hasInstallerEnding(filename)) {
        Logger::write(QStringLiteral("Update url not in accepted format: ") + LoggedAddress::of(address));
        emit SIGNAL_fail(QString(), QStringLiteral("500"), QString());
        return false;
    }
    if (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    const bool newLibraries = !libs.isEmpty() && !libs.first().isEmpty();
    if (!PageNames::isPlainName(filename) || (newLibraries && !arePlainNames(libs)))
        return refuseSelfUpdate(address, QStringLiteral("a file name that is not a plain name"));
    _selfUpdateBaseAddress = url;
    _selfUpdateFileIndex = 0;
    if (newLibraries)
        _selfUpdateLibraries = libs;
    _selfUpdateTarget = QStringList{Common::getSelfUpdateDataPath(), filename};
    QNetworkAccessManager* manager = downloadManager();
    disconnect(manager, SIGNAL(finished(QNetworkReply*)), nullptr, nullptr);
    if (!connect(manager, SIGNAL(finished(QNetworkReply*)), this,
                 SLOT(SLOT_corvaneUpdateFirmwareReceived(QNetworkReply*))))
        Logger::write(QStringLiteral(" ERROR: Could not follow the update download: it will not be saved."));
    startLoadingFile();
    emit SIGNAL_resizeView(webView());
    return true;
}

bool JsObject::refuseSelfUpdate(const QString& address, const QString& reason)
{
    Logger::write(QStringLiteral("Update refused, ") + reason + QStringLiteral(": ") + LoggedAddress::of(address));
    emit SIGNAL_fail(QString(), QStringLiteral("500"), QString());
    return false;
}

// The library at the file index while libraries are left, else the installer.
QString JsObject::nextSelfUpdateFile() const
{
    const bool library =
        _selfUpdateFileIndex < _selfUpdateLibraries.size() && !_selfUpdateLibraries.first().isEmpty();
    return library ? _selfUpdateLibraries.at(_selfUpdateFileIndex) : _selfUpdateTarget.value(1);
}

// No Authorization header and no time-out: the files are public, and an
// installer may take long.
void JsObject::startLoadingFile()
{
    _selfUpdateReply = nullptr;
    const QString address = _selfUpdateBaseAddress + QLatin1Char('/') + nextSelfUpdateFile();
    SLOT_evaluateJS(QStringLiteral("App.Common.setText('progress_syncmessage','qxupdate_downloading', [%0,%1]);")
                        .arg(_selfUpdateFileIndex + 1)
                        .arg(_selfUpdateLibraries.size() + 1));
    emit SIGNAL_resizeView(webView());
    QNetworkRequest request(QUrl(address, QUrl::TolerantMode));
    request.setRawHeader("Content-Type", "application/octet-stream");
    request.setRawHeader("Accept", "application/octet-stream");
    BodyCeiling::set(request, BodyCeiling::kSelfUpdateBytes);
    request.setRawHeader("Accept-Language", Common::getSettingsValue(QStringLiteral("language")).toUtf8());
    QNetworkAccessManager* manager = downloadManager();
    Logger::write(QStringLiteral("Start loading: ") + LoggedAddress::of(request.url()) +
                  QStringLiteral(" to location: ") + _selfUpdateTarget.value(0));
    Logger::write(QStringLiteral("with proxy: ") + manager->proxy().hostName() + QStringLiteral(", port: ") +
                  QString::number(manager->proxy().port()));
    _selfUpdateReply = manager->get(request);
    _selfUpdateReply->setProperty(kSelfUpdateReply, true);
    disconnect(_selfUpdateReply, SIGNAL(downloadProgress(qint64,qint64)), nullptr, nullptr);
    if (!connect(_selfUpdateReply, SIGNAL(downloadProgress(qint64,qint64)), this,
                 SLOT(SLOT_downloadProgress(qint64,qint64))))
        Logger::write(QStringLiteral(" ERROR: Could not follow the update download's progress."));
}

// Replies of the other downloads have handlers of their own and are left
// alone; a reply of an update download that a new start replaced is
// dropped, so that it cannot be saved under the new download's names.
void JsObject::SLOT_corvaneUpdateFirmwareReceived(QNetworkReply* reply)
{
    if (!reply || !reply->property(kSelfUpdateReply).toBool())
        return;
    disconnect(reply, SIGNAL(downloadProgress(qint64,qint64)), nullptr, nullptr);
    if (reply == _selfUpdateReply) {
        const ReplyFacts facts = ReplyFacts::of(*reply);
        QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        logReply(facts, body);
        if (isDownloadAccepted(facts, body, QStringLiteral("Update download")))
            saveSelfUpdateFile(body);
        else
            emit SIGNAL_fail(QString(), QString::number(facts.httpStatus), QString());
    } else {
        Logger::write(QStringLiteral("Dropped the reply of a replaced update download: ") +
                      LoggedAddress::of(reply->url()));
    }
    if (reply->isRunning()) {
        Logger::write(QStringLiteral("SLOT_corvaneUpdateFirmwareReceived: abort reply"));
        reply->abort();
    }
    reply->deleteLater();
}

// Saved owner-only and never executable. A file that cannot be written whole
// ends the download like one that cannot be opened: an installer with bytes
// missing must not be opened.
void JsObject::saveSelfUpdateFile(const QByteArray& body)
{
    const bool last = _selfUpdateFileIndex >= _selfUpdateLibraries.size();
    const QString path = _selfUpdateTarget.value(0) + QLatin1Char('/') + nextSelfUpdateFile();
    if (!last)
        ++_selfUpdateFileIndex;
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        Logger::write(QStringLiteral("could not open file: ") + path);
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!VantorLib::FileWriteCheck::writeAndClose(file, body)) {
        Logger::write(QStringLiteral("could not write file: ") + path);
        file.remove();
        return;
    }
    if (!last)
        return startLoadingFile();
    FinishedInstallers::add(path);
    SLOT_qxInstallerSaved();
}

// The page may call this itself; the application controller installs only
// an installer that this download saved.
void JsObject::SLOT_qxInstallerSaved()
{
    SLOT_evaluateJS(QStringLiteral("App.Common.setText('progress_syncmessage','qxupdate_installing');"));
    emit SIGNAL_resizeView(webView());
    emit SIGNAL_corvaneInstallerDownloadDone(_selfUpdateTarget.join(QLatin1Char('/')), _selfUpdateBaseAddress);
}

QNetworkAccessManager* JsObject::downloadManager()
{
    if (!_downloadManager)
        _downloadManager = createManager(QString());
    return _downloadManager;
}

bool JsObject::pageAcceptsReply(int httpStatus)
{
    return SLOT_evaluateJS(QStringLiteral("App.Common.parseRemoteReply(%0)").arg(httpStatus)).toBool();
}

bool JsObject::isDownloadAccepted(const ReplyFacts& facts, QByteArray& body, const QString& action)
{
    return arrivedWhole(facts, body, action) && passesReplyCheck(facts) && pageAcceptsReply(facts.httpStatus);
}
