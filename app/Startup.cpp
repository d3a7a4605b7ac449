#include "Startup.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPointer>
#include <QWebSettings>
#include <csignal>
#include <cstdio>
#include <memory>

#include "ApplicationEnd.h"
#include "DisplayCheck.h"
#include "Logger.h"
#include "NoXcbGlIntegration.h"
#include "PlatformFailure.h"
#include "QtPlatformChoice.h"
#include "QuitOnTermination.h"
#include "SingleInstance.h"
#include "VantorClientMain.h"

extern int qInitResources_vantorclientresources();

namespace {

const QString kWakeUpMessage = QStringLiteral("wakeup");
const int kWakeUpTimeoutMs = 5000;

// A write to a display connection that broke fails with EPIPE instead of
// ending the process by SIGPIPE, and the loss of the display ends Corvane as
// such. (Qt ignores SIGPIPE as well once it has written to a socket.) What
// whoever started Corvane chose for it stays.
void ignoreBrokenPipes()
{
    struct sigaction previous = {};
    if (::sigaction(SIGPIPE, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);
}

// A later start ends: 0 when it woke the running instance, 1 when another
// process holds the instance lock but does not answer (running as well would
// make two instances that talk to the same devices); -1 when this start is
// the instance.
int laterStartStatus(SingleInstance& instance)
{
    if (instance.sendMessage(kWakeUpMessage, kWakeUpTimeoutMs)) {
        VantorLib::Logger::write(QStringLiteral("Application already running. Waking up..."));
        return 0;
    }
    if (!instance.isLaterStart())
        return -1;
    VantorLib::Logger::write(QStringLiteral(" ERROR: Corvane is already starting or running, but it did not "
                                            "answer within %1 s. This start ends; if no Corvane window or "
                                            "tray icon appears, end the other Corvane process and start "
                                            "again.")
                                 .arg(kWakeUpTimeoutMs / 1000));
    return 1;
}

void setUpApplication()
{
    setAppLibraryPaths();
    QApplication::setWindowIcon(applicationIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("corvane"));
}

// The provider is known to the end as soon as it is made: an exit() while
// the controller is still being built (its tray icon, its first window)
// stops the device library all the same.
ConnectionProviderFactory recordedIn(QPointer<QObject>& devices, const ConnectionProviderFactory& providerFactory)
{
    return [&devices, &providerFactory](QObject* parent, const QString& offlineRoot) {
        devices = providerFactory(parent, offlineRoot);
        ApplicationEnd::registerAtExit();
        return devices.data();
    };
}

}  // namespace

// The end exists before any thread of Qt or of the device library. The
// check's connection to the display stays until Qt has its own.
int runCorvane(int argc, char** argv, const ConnectionProviderFactory& providerFactory)
{
    std::unique_ptr<VantorClientMain> controller;
    QPointer<QObject> devices;
    ApplicationEnd end(
        [&controller] {
            QWebSettings::clearMemoryCaches();
            controller.reset();
        },
        [&devices] {
            delete devices.data();
            ApplicationEnd::finish();
        });
    ignoreBrokenPipes();
    DisplayCheck display(argc, argv);
    if (!display.problem().empty()) {
        std::fprintf(stderr, "%s\n", display.problem().c_str());
        return 1;
    }
    PlatformFailure platformFailure(display);
    NoXcbGlIntegration noGlIntegration;
    qInitResources_vantorclientresources();
    const QByteArray xDisplay = QByteArray::fromStdString(QtPlatformChoice::displayArgument(argc, argv));
    QApplication application(argc, argv);
    noGlIntegration.settle();
    platformFailure.platformReady();
    display.release();
    QuitOnTermination quitOnTermination;
    SingleInstance instance;
    setupDockClickHandler();
    const int laterStart = laterStartStatus(instance);
    if (laterStart >= 0)
        return laterStart;
    setUpApplication();
    controller.reset(new VantorClientMain(nullptr, recordedIn(devices, providerFactory), xDisplay));
    adoptController(instance, controller.get());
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
