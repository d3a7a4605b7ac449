#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <sys/file.h>
#include <unistd.h>

#include "SettingsStore.h"
#include "Startup.h"
#include "VantorClientMain.h"
#include "WebView.h"
#include "support/app/FakeConnectionProvider.h"

namespace {

const char kCloseWindowOption[] = "--close-window-when-shown";
const char kOpenWindowOption[] = "--open-window";
const char kExitOption[] = "--exit-when-running";
const char kExitWithALeakOption[] = "--exit-with-a-leak-when-running";
const char kExitOnAnotherThreadOption[] = "--exit-on-another-thread-while-starting";
const char kQuitOption[] = "--quit-when-running";
// The status of that exit().
const int kOtherThreadStatus = 3;

char* volatile plantedLeak = nullptr;

// A leak planted in the probe's own code, found by the address sanitizer's
// leak check at exit.
void plantLeakAtExit()
{
    plantedLeak = new char[4711];
    plantedLeak = nullptr;
}

// Closes each sync window that is shown, as a user would, after printing
// the first one's title and its icon's sizes on one line. (A wake-up while
// the first window still loads its page replaces that window by a new one:
// both may be shown, one after the other.)
class CloseWhenShown : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* view = qobject_cast<VantorLayout::WebView*>(watched);
        if (event->type() != QEvent::Show || !view || !view->isWindow())
            return false;
        if (!_printed)
            print(*view);
        QTimer::singleShot(0, view, &QWidget::close);
        return false;
    }

private:
    void print(const VantorLayout::WebView& view)
    {
        _printed = true;
        QStringList sizes;
        for (const QSize& size : view.windowIcon().availableSizes())
            sizes << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        std::printf("shown: %s | icon: %s\n", view.windowTitle().toUtf8().constData(),
                    sizes.join(QLatin1Char(' ')).toUtf8().constData());
        std::fflush(stdout);
    }

    bool _printed = false;
};

// Opens the sync window as a later start's wake-up does, once the event
// loop runs.
void openWindowWhenRunning(QObject* watcher = nullptr)
{
    if (watcher)
        qApp->installEventFilter(watcher);
    QTimer::singleShot(0, [] {
        if (!QMetaObject::invokeMethod(VantorClientMain::getInstance(), "SLOT_synchronize"))
            std::printf("could not open the window\n");
    });
}

// With CORVANE_PROBE_GATE naming a file, the probe says it is ready (the
// file "<gate>.<pid>" appears) and waits for a shared lock of the gate,
// which the test holds until every probe is ready: so many probes start
// Corvane at one moment.
void passGate()
{
    const char* gate = std::getenv("CORVANE_PROBE_GATE");
    if (!gate)
        return;
    const int fd = ::open(gate, O_RDONLY);
    const std::string ready = std::string(gate) + "." + std::to_string(::getpid());
    const int readyFd = ::open(ready.c_str(), O_WRONLY | O_CREAT, 0600);
    if (readyFd >= 0)
        ::close(readyFd);
    if (fd >= 0) {
        ::flock(fd, LOCK_SH);
        ::close(fd);
    }
}

}  // namespace

// Corvane as main() runs it, with a fake connection provider in place of
// the real one (so no device driver starts): the program that the start-up
// tests start as a first or a second instance. It inherits the test's
// private home, runtime folder and display choice. With
// --close-window-when-shown it opens its window as a later start's wake-up
// does and closes it once shown; --open-window only opens it; with
// --exit-when-running it ends through
// exit(1) once its event loop runs, as Qt ends it when the display
// connection breaks; --exit-with-a-leak-when-running does the same after
// planting a leak; --exit-on-another-thread-while-starting has a thread of
// its own call exit(3) while its controller is being made, and the start-up
// goes on meanwhile; with --quit-when-running it prints "running on " and
// the name of Qt's platform once its event loop runs, and quits. Its start
// can be held at one of Qt's tray calls (tray_hold.cpp).
int main(int argc, char** argv)
{
    passGate();
    // Settings set while it runs reach the file at its shut-down only, so
    // that a test sees what the shut-down wrote.
    VantorLib::SettingsStore::instance().setWriteDelay(std::chrono::hours(1));
    const bool closeWindow = argc > 1 && std::strcmp(argv[1], kCloseWindowOption) == 0;
    const bool leak = argc > 1 && std::strcmp(argv[1], kExitWithALeakOption) == 0;
    const bool exitWhenRunning = leak || (argc > 1 && std::strcmp(argv[1], kExitOption) == 0);
    const bool exitOnAnotherThread = argc > 1 && std::strcmp(argv[1], kExitOnAnotherThreadOption) == 0;
    const bool openWindow = argc > 1 && std::strcmp(argv[1], kOpenWindowOption) == 0;
    const bool quitWhenRunning = argc > 1 && std::strcmp(argv[1], kQuitOption) == 0;
    const auto providerFactory = [closeWindow, openWindow, exitWhenRunning, leak, exitOnAnotherThread,
                                  quitWhenRunning](
                                     QObject* parent, const QString& offlineRoot) -> QObject* {
        if (quitWhenRunning)
            QTimer::singleShot(0, [] {
                std::printf("running on %s\n", qPrintable(QGuiApplication::platformName()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        if (exitOnAnotherThread)
            std::thread([] { std::exit(kOtherThreadStatus); }).detach();
        if (exitWhenRunning)
            QTimer::singleShot(0, [leak] {
                if (leak)
                    plantLeakAtExit();
                std::exit(1);
            });
        if (closeWindow)
            openWindowWhenRunning(new CloseWhenShown(qApp));
        if (openWindow)
            openWindowWhenRunning();
        return new FakeConnectionProvider(parent, offlineRoot);
    };
    return runCorvane(argc, argv, providerFactory);
}
