// `make demo`: a whole sync on one machine, without a device or the
// internet. Corvane's own start-up runs with the loopback stand-ins of the
// content server and web service (on ports free at the start, written into
// this run's hosts.conf) and a simulated training computer on the network
// link, in a private home. Unless Corvane's own check finds a platform that
// shows the sync window here among those Qt would try (X11 on a display
// that answers, Wayland with its plugin and display) or Qt's platform is
// offscreen from the start, it runs offscreen; wherever Qt's platform is
// offscreen, it saves screenshots of the sync window as the
// sync goes and ends when the sync has; on a display, it stays until
// Corvane is quit (from the tray menu, or by closing its window where the
// desktop has no tray). Everything the run keeps is in its own folder, so
// demos started together do not meet.
#include <QByteArray>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <cstdio>

#include "ApplicationEnd.h"
#include "Common.h"
#include "DemoRunFolder.h"
#include "DisplayCheck.h"
#include "QtPlatformChoice.h"
#include "Startup.h"
#include "WholeSyncRun.h"
#include "support/qt/TestHome.h"
#include "support/real_driver_transports.hpp"

namespace {

const int kCannotPrepare = 2;

// The stand-ins are on loopback: no proxy stands between.
void dropProxies()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
}

QString programFolder(const char* argv0)
{
    const QString program = QString::fromLocal8Bit(argv0);
    return program.left(program.lastIndexOf(QLatin1Char('/')) + 1);
}

QString screenshotFolder(const DemoRunFolder& run)
{
    const QByteArray chosen = qgetenv("DEMO_SCREENSHOTS");
    return chosen.isEmpty() ? run.path() + QStringLiteral("/screenshots") : QString::fromLocal8Bit(chosen);
}

void say(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Why the demo runs offscreen where the platforms named would not show its
// window: Corvane's line, else that of the first platform that cannot be
// used here, else the platforms themselves.
QString offscreenReason(const DisplayCheck& display)
{
    const std::string& problem = display.problem().empty() ? display.passedOver() : display.problem();
    if (!problem.empty())
        return QString::fromStdString(problem);
    return QStringLiteral("QT_QPA_PLATFORM=%1 names no platform that shows its window here")
        .arg(QString::fromStdString(display.platforms()));
}

// The platform that Qt is told to take is kept where it shows the window
// here, or where it is offscreen from the start. Anywhere else the demo
// runs offscreen, whatever the names (Qt then says nothing of a platform
// that it would try first and fail with), said in one line unless nothing
// was named at all.
void choosePlatform(const DisplayCheck& display)
{
    const std::string& taken = display.platformTaken();
    const bool showsTheWindow = taken == "xcb" || QtPlatformChoice::isWayland(taken);
    if (showsTheWindow || (taken == "offscreen" && display.passedOver().empty()))
        return;
    const bool nothingNamed =
        display.outcome() == DisplayCheck::Outcome::NoDisplay && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!nothingNamed)
        say(QStringLiteral("Corvane demo: runs offscreen: ") + offscreenReason(display));
}

// The run ends by itself where the platform that Qt took is offscreen (in
// whatever spelling, or after others that did not set themselves up): known
// once the application exists, before the provider is made.
ConnectionProviderFactory endingWhereOffscreen(WholeSyncRun& sync)
{
    const ConnectionProviderFactory factory = sync.providerFactory();
    return [&sync, factory](QObject* parent, const QString& offlineRoot) {
        sync.setQuitWhenDone(QGuiApplication::platformName() == QLatin1String("offscreen"));
        return factory(parent, offlineRoot);
    };
}

// The run's folder with its hosts.conf; false, said in one line, when it cannot be made.
bool prepare(const DemoRunFolder& run)
{
    const QList<quint16> ports = DemoRunFolder::freeLoopbackPorts(2);
    QString failure;
    if (run.path().isEmpty())
        failure = QStringLiteral("could not make its folder below runs/");
    else if (ports.isEmpty())
        failure = QStringLiteral("no free loopback port for the stand-ins");
    else if (!run.writeHostsConf(ports[0], ports[1]))
        failure = QStringLiteral("could not write ") + run.hostsFile();
    if (!failure.isEmpty()) {
        say(QStringLiteral("Corvane demo stopped: ") + failure);
        return false;
    }
    VantorLib::Common::setHostsFolder(run.path());
    return true;
}

// Copies Corvane's log into the run's folder and says where.
void keepLog(const DemoRunFolder& run)
{
    const QStringList log = run.keepLog(VantorLib::Common::getLogPath());
    say(log.isEmpty() ? QStringLiteral("Corvane wrote no log.") : QStringLiteral("Corvane's log: ") + log.join(", "));
}

}  // namespace

// The display is checked in the private home, whose runtime folder is where
// Qt looks for a Wayland display's socket. The check's connection to an X
// display stays until the end, so that the X server does not reset between
// it and Corvane's own check.
int main(int argc, char** argv)
{
    dropProxies();
    // The log file keeps every line; the terminal shows the demo's own.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const QString home = TestHome::install();
    const DisplayCheck display(argc, argv);
    choosePlatform(display);
    const DemoRunFolder run(programFolder(argv[0]));
    if (!prepare(run))
        return kCannotPrepare;
    real_driver_transports::install();

    WholeSyncRun::Options options;
    options.link = sim::link_kind::tcp;
    options.screenshotFolder = screenshotFolder(run);
    say(QStringLiteral("Corvane demo: this run's hosts.conf, screenshots and log in %1; a private home in %2 "
                       "(removed at the end)")
            .arg(run.path(), home));
    WholeSyncRun sync(options);
    // The loss of the display ends Corvane through exit(), which neither comes
    // back here nor removes the private home as main()'s return does.
    ApplicationEnd::setBeforeEndingAtOnce([&run] {
        keepLog(run);
        TestHome::remove();
    });
    const int loop = runCorvane(argc, argv, endingWhereOffscreen(sync));
    if (loop == 0 && !sync.hasResult())
        say(QStringLiteral("Corvane demo: ended before its sync did (Corvane was quit, or its window closed, while "
                           "the sync ran)"));
    keepLog(run);
    return loop != 0 ? loop : sync.result();
}
