#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>

#include "Common.h"
#include "ConfinedPath.h"
#include "FileWriteCheck.h"
#include "JsObject.h"
#include "Logger.h"
#include "PageNames.h"

using VantorLib::Common;
using VantorLib::ConfinedPath;
using VantorLib::Logger;

// Language files to the device.

// The device's firmware-update folder holds the archive, what it unpacks
// and the firmware package; every file this bridge makes or deletes there
// is below it.
QString JsObject::deviceUpdateFolder(const QString& action)
{
    const QString deviceId = _sessionVariables.value(QStringLiteral("tcdeviceid"));
    if (!PageNames::isDeviceId(deviceId)) {
        Logger::write(QStringLiteral("Cannot ") + action + QStringLiteral(": the session has no device id (\"")
                      + deviceId.left(32) + QStringLiteral("\")."));
        return QString();
    }
    return Common::getFWUpdateDataPath(deviceId);
}

void JsObject::SLOT_copyLangsToLocal(QString langResourceFileName, QStringList langs)
{
    if (_languageUnpackRunning) {
        Logger::write(QStringLiteral("Language files are already being unpacked: the new request is ignored."));
        return;
    }
    const QString folder = deviceUpdateFolder(QStringLiteral("copy the language files"));
    const QString archive = QStringLiteral("%1/%2").arg(folder, langResourceFileName);
    QFile file(archive);
    if (folder.isEmpty() || !PageNames::isPlainName(langResourceFileName)
        || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Logger::write(QStringLiteral("could not open file: ") + archive);
        // The page's language step would otherwise wait for ever.
        SLOT_firmwareDataCopied(VantorLib::FILE_OPERATION_FAILED);
        return;
    }
    if (!VantorLib::FileWriteCheck::writeAndClose(file, _localBuffer)) {
        Logger::write(QStringLiteral("could not write file: ") + archive);
        file.remove();
        SLOT_firmwareDataCopied(VantorLib::FILE_OPERATION_FAILED);
        return;
    }
    unpackLanguages(archive, folder, langs);
}

// A large pack takes seconds to unpack: that runs on a pool thread, and the
// page is answered when it is done. The watcher is the bridge's child, so a
// bridge that is gone by then hears nothing.
void JsObject::unpackLanguages(const QString& archive, const QString& folder, const QStringList& langs)
{
    auto* watcher = new QFutureWatcher<QStringList>(this);
    _languageUnpackRunning = true;
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, langs] {
        _languageUnpackRunning = false;
        watcher->deleteLater();
        languagesUnpacked(watcher->result(), langs);
    });
    watcher->setFuture(QtConcurrent::run(&Common::extractDir, archive, folder));
}

void JsObject::languagesUnpacked(const QStringList& files, const QStringList& langs)
{
    if (files.isEmpty()) {
        SLOT_firmwareDataCopied(VantorLib::INVALID_CONTENT);
        return;
    }
    if (!langs.isEmpty())
        SLOT_deleteUnwantedLangfiles(QStringLiteral("SYS"), langs);
    _languageCopyRunning = true;
    SLOT_copyFirmwareData(QStringLiteral("/SYS"));
}

// Prunes only below the device folder: a path that leads elsewhere (through
// "..", a link or an absolute name) is left alone.
bool JsObject::SLOT_deleteUnwantedLangfiles(QString path, QStringList langs)
{
    const QString deviceFolder = deviceUpdateFolder(QStringLiteral("remove language files"));
    if (deviceFolder.isEmpty())
        return true;
    const QString folder = deviceFolder + QLatin1Char('/') + path;
    if (!ConfinedPath::isBelow(deviceFolder, folder)) {
        Logger::write(QStringLiteral("Language files not removed: the folder is not below the device folder: ")
                      + path);
        return true;
    }
    pruneLanguageFolder(folder, langs);
    return true;
}

// Links are neither followed nor removed: what they point to is not ours.
void JsObject::pruneLanguageFolder(const QString& folder, const QStringList& langs)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir())
            pruneLanguageFolder(entry.absoluteFilePath(), langs);
        else if (!langs.contains(entry.fileName().section(QLatin1Char('.'), 0, 0).toLower()))
            QFile::remove(entry.absoluteFilePath());
    }
}
