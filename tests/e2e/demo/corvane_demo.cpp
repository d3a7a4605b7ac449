// `make demo`: a whole sync on one machine, without a device or the
// internet. Corvane's own start-up runs with the loopback stand-ins of the
// content server and web service and a simulated training computer on the
// network link, in a private home. Without a display it runs offscreen,
// saves screenshots of the sync window as the sync goes and ends when the
// sync has; with one, it stays until it is quit from the tray menu.
#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdio>
#include <cstdlib>

#include "Startup.h"
#include "WholeSyncRun.h"
#include "support/qt/TestHome.h"
#include "support/real_driver_transports.hpp"

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The stand-ins are on loopback: no proxy stands between.
void dropProxies()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
}

QString screenshotFolder(const char* argv0)
{
    const QByteArray chosen = qgetenv("DEMO_SCREENSHOTS");
    if (!chosen.isEmpty())
        return QString::fromLocal8Bit(chosen);
    QString program = QString::fromLocal8Bit(argv0);
    return program.left(program.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("screenshots");
}

}  // namespace

int main(int argc, char** argv)
{
    const bool offscreen = !hasDisplay() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    dropProxies();
    // The log file keeps every line; the terminal shows the demo's own.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const QString home = TestHome::install();
    real_driver_transports::install();

    WholeSyncRun::Options options;
    options.link = sim::link_kind::tcp;
    options.quitWhenDone = qgetenv("QT_QPA_PLATFORM") == "offscreen";
    options.screenshotFolder = screenshotFolder(argv[0]);
    std::printf("Corvane demo: a private home in %s (removed at the end); screenshots in %s\n",
                home.toLocal8Bit().constData(), options.screenshotFolder.toLocal8Bit().constData());
    WholeSyncRun run(options);
    const int loop = runCorvane(argc, argv, run.providerFactory());
    return loop != 0 ? loop : run.result();
}
