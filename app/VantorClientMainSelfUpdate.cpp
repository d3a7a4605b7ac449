#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include "Common.h"
#include "ConfinedPath.h"
#include "DataSynchronizer.h"
#include "FinishedInstallers.h"
#include "Logger.h"
#include "VantorClientMain.h"

using VantorLib::Common;
using VantorLib::Logger;

// Installing a downloaded application update: the installer (a zip archive
// is unpacked first) is handed to the desktop's opener and the application
// quits two seconds later, so that the installer can replace it. On Linux
// the packages update the application; an installer is opened, never run
// as a child process, and nothing unpacked may be executed.

namespace {

constexpr int kQuitDelayMs = 2000;

const QFileDevice::Permissions kExecuteBits =
    QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// Folders keep theirs: they are what lets anyone look inside.
void dropExecuteBits(const QStringList& unpacked)
{
    for (const QString& path : unpacked)
        if (!path.endsWith(QLatin1Char('/')))
            QFile::setPermissions(path, QFile::permissions(path) & ~kExecuteBits);
}

}  // namespace

void VantorClientMain::SLOT_runCorvaneInstaller(QString filePath, QString)
{
    if (!isDownloadedInstaller(filePath)) {
        Logger::write(QStringLiteral(" ERROR: Refused to install ") + filePath +
                      QStringLiteral(": it is not an update that Corvane downloaded."));
        return;
    }
    _installerPath = filePath;
    startUpdateProcess();
}

// A page can fire the signal that brings the installer here with any path.
bool VantorClientMain::isDownloadedInstaller(const QString& filePath) const
{
    return FinishedInstallers::take(filePath) &&
           VantorLib::ConfinedPath::isBelow(Common::getSelfUpdateDataPath(), filePath);
}

void VantorClientMain::startUpdateProcess()
{
    Logger::write(QStringLiteral("About to run program: ") + _installerPath);
    if (!_installerPath.endsWith(QLatin1String(".zip")))
        return openInstaller(_installerPath);
    const QStringList unpacked = Common::extractDir(_installerPath, Common::getSelfUpdateDataPath());
    if (unpacked.isEmpty()) {
        Logger::write(QStringLiteral("Could not uncompress zip. Run update manually."));
        SLOT_processFinished(1, QProcess::CrashExit);
        return;
    }
    dropExecuteBits(unpacked);
    openInstaller(QString(_installerPath).remove(QStringLiteral(".zip")));
}

// Whether the opener managed is not known; the application quits in any case.
void VantorClientMain::openInstaller(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    QTimer::singleShot(kQuitDelayMs, this, SLOT(SLOT_quitCorvane()));
}

void VantorClientMain::SLOT_processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    Logger::write(QStringLiteral("Exitcode: %0, exitstatus: %1").arg(exitCode).arg(int(exitStatus)));
    if (exitCode != 1)
        return;
    Logger::write(QStringLiteral("Could not run installer file from: ") + _installerPath);
    DataSynchronizer* window = _syncWindows.value(_currentDeviceId);
    if (window)
        window->SLOT_showOfflineDialog(QStringLiteral("ui/progress.html"),
                                       QStringList{QStringLiteral("updator_error_install")},
                                       QStringLiteral("errorDlgValues.buttons.close=1;"),
                                       QStringLiteral("smain.errorCase();"));
}

void VantorClientMain::SLOT_quitCorvane()
{
    QCoreApplication::quit();
}

// Service discovery comes with the system (Avahi): there is nothing to install.
void VantorClientMain::SLOT_runBonjourInstaller(QString, QString)
{
}

// Installers are handed to the desktop's opener, never run as child
// processes, so nothing reaches the two process slots.
void VantorClientMain::SLOT_processError(QProcess::ProcessError)
{
}

void VantorClientMain::SLOT_restartCorvane(int, QProcess::ExitStatus)
{
}
