#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QWebSettings>
#include <cstdio>
#include <memory>

#include "ApplicationEnd.h"
#include "DisplayCheck.h"
#include "Logger.h"
#include "QuitOnTermination.h"
#include "SingleInstance.h"
#include "VantorClientMain.h"

extern int qInitResources_vantorclientresources();

namespace {

const QString kWakeUpMessage = QStringLiteral("wakeup");
const int kWakeUpTimeoutMs = 5000;

}  // namespace

int runCorvane(int argc, char** argv, const ConnectionProviderFactory& providerFactory)
{
    const std::string displayProblem = DisplayCheck::problem(argc, argv);
    if (!displayProblem.empty()) {
        std::fprintf(stderr, "%s\n", displayProblem.c_str());
        return 1;
    }
    qInitResources_vantorclientresources();
    QApplication application(argc, argv);
    QuitOnTermination quitOnTermination;
    SingleInstance instance;
    setupDockClickHandler();
    if (instance.sendMessage(kWakeUpMessage, kWakeUpTimeoutMs)) {
        VantorLib::Logger::write(QStringLiteral("Application already running. Waking up..."));
        return 0;
    }
    // The lock is another process's: running as well would make two
    // instances that talk to the same devices.
    if (instance.isLaterStart()) {
        VantorLib::Logger::write(QStringLiteral(" ERROR: Corvane is already starting or running, but it did not "
                                                "answer within %1 s. This start ends; if no Corvane window or "
                                                "tray icon appears, end the other Corvane process and start "
                                                "again.")
                                     .arg(kWakeUpTimeoutMs / 1000));
        return 1;
    }
    setAppLibraryPaths();
    // With a tray icon, closing the windows leaves Corvane in the tray; without
    // a tray host the window is the only way in, so closing the last one quits.
    QGuiApplication::setQuitOnLastWindowClosed(!QSystemTrayIcon::isSystemTrayAvailable());
    QApplication::setWindowIcon(applicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("corvane"));

    std::unique_ptr<VantorClientMain> controller(new VantorClientMain(nullptr, providerFactory));
    adoptController(instance, controller.get());
    ApplicationEnd end(
        [&controller] {
            QWebSettings::clearMemoryCaches();
            controller.reset();
        },
        [&controller] {
            controller->stopDevices();
            ApplicationEnd::finish();
        });
    const int result = application.exec();
    end.run(result);
    return result;
}

bool adoptController(SingleInstance& instance, VantorClientMain* controller)
{
    instance.setActivationWindow(controller, true);
    if (QObject::connect(&instance, SIGNAL(messageReceived(QString)), controller, SLOT(SLOT_singleAppMessage(QString))))
        return true;
    VantorLib::Logger::write(QStringLiteral(" ERROR: Could not connect the wake-up of later starts."));
    return false;
}

QIcon applicationIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/resources/img/corvane_16.png"));
    icon.addFile(QStringLiteral(":/resources/img/corvane.png"));
    return icon;
}

bool setAppLibraryPaths()
{
    const QString applicationFolder = QCoreApplication::applicationDirPath();
    const QStringList previous = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths(QStringList(QDir(applicationFolder).absolutePath()));
    QDir folder(applicationFolder);
    if (folder.cdUp() && folder.cd(QStringLiteral("PlugIns")))
        return true;
    QCoreApplication::setLibraryPaths(previous);
    return false;
}

void setupDockClickHandler()
{
}

bool dockClickHandler()
{
    VantorClientMain* controller = VantorClientMain::getInstance();
    if (!controller)
        return false;
    controller->SLOT_onClickOnDock();
    return true;
}
