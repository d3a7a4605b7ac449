#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

#include "support/hang_limit.hpp"
#include "support/qt/OwnXServer.h"

namespace {

const int kLimitMs = test_limits::kHangLimitMs;

enum class Session { X11, WaylandWithXwayland };

struct PlatformCase {
    const char* name;
    Session session;
    bool displayGoes;
    // Qt's fatal message, "--warn:<text>" for a warning instead, "--fault"
    // for a segmentation fault, or "-" for none.
    const char* fatal;
    bool fatalWhenReady;  // else while the platform sets itself up
    QProcess::ExitStatus exitStatus;
    int exitCode;  // when it exits
    // The standard error, from the start (the display's line) or in full;
    // none where nullptr.
    const char* errorsStart;
    const char* errorsEnd;
    int errorLines;
};

const char kLostLine[] = "Corvane needs a graphical session: the display ";
const char kLostLineEnd[] = " (DISPLAY) cannot be reached (no X server answers there, or it refused the connection)\n";
const char kSetUpLine[] = "Corvane could not start: Qt could not set up its platform \"";
const char kSetUpWarning[] = "qt.qpa.xcb: could not connect to display\n";
// Qt's X platform says this where Xlib finds its connection broken, and then
// hands the end to Xlib's own handler (which the probe does not have).
const char kConnectionBroke[] = "--warn:The X11 connection broke: I/O error (code 1)";
const char kConnectionBrokeLine[] = "The X11 connection broke: I/O error (code 1)\n";
const char kNoPlugin[] = "This application failed to start because no Qt platform plugin could be initialized. "
                         "Reinstalling the application may fix this problem.\n\n"
                         "Available platform plugins are: xcb.\n";

// The environment of a start on the X server: Qt told to use it, or left to
// choose on a Wayland desktop whose X display is Xwayland's.
QProcessEnvironment environmentOf(Session session, const OwnXServer& x)
{
    QProcessEnvironment environment = x.environment();
    environment.remove("QT_MESSAGE_PATTERN");
    // A fault that is not Corvane's to end goes to the default handler,
    // with a sanitizer too.
    for (const char* options : {"ASAN_OPTIONS", "TSAN_OPTIONS"})
        environment.insert(options, environment.value(options) + ":handle_segv=0");
    if (session == Session::WaylandWithXwayland) {
        environment.remove("QT_QPA_PLATFORM");
        environment.insert("XDG_SESSION_TYPE", "wayland");
        environment.insert("WAYLAND_DISPLAY", "wayland-corvane-none");
    }
    return environment;
}

}  // namespace

// Qt's messages while its X platform sets itself up, after the start-up's
// check of the display passed. A fatal one once the display has gone gives
// way to the display's one line and exit status 1, on a Wayland desktop
// too: Qt's warnings about the same loss, held back, are not shown. A fatal
// one while the platform sets itself up is Qt's message in one line, and
// status 1. One after the set-up while the display still answers is Qt's
// own: it comes after what was held back, and Qt aborts. Without one, what
// was held back is shown once the platform is ready. A segmentation fault
// while the platform sets itself up, once the display has gone, is the
// display's one line and status 1 as well; any other stays a fault, also
// one that comes as the start-up releases the check's connection. Qt's
// warning that the X11 connection broke (after which Xlib would print its
// own message and end the process) is the display's line and status 1
// while the platform sets itself up once the display has gone; otherwise it
// is shown as any other warning.
TEST(PlatformFailure, a_fatal_message_or_a_fault_of_qt_while_it_sets_up_or_after_the_display_went_is_one_line_and_status_1)
{
    const PlatformCase cases[] = {
        {"no keymap, display gone", Session::X11, true, "failed to compile a keymap", false, QProcess::NormalExit, 1,
         kLostLine, kLostLineEnd, 1},
        {"no platform plugin, display gone", Session::X11, true, kNoPlugin, false, QProcess::NormalExit, 1, kLostLine,
         kLostLineEnd, 1},
        {"no platform plugin, Xwayland's display gone", Session::WaylandWithXwayland, true, kNoPlugin, false,
         QProcess::NormalExit, 1, kLostLine, kLostLineEnd, 1},
        {"no keymap while setting up, display answers", Session::X11, false, "failed to compile a keymap", false,
         QProcess::NormalExit, 1, kSetUpLine, "xcb\": failed to compile a keymap\n", 1},
        {"no platform plugin, display answers", Session::X11, false, kNoPlugin, false, QProcess::NormalExit, 1,
         kSetUpLine,
         "xcb\": This application failed to start because no Qt platform plugin could be initialized. "
         "Reinstalling the application may fix this problem. Available platform plugins are: xcb.\n", 1},
        {"no platform plugin on a Wayland desktop, display answers", Session::WaylandWithXwayland, false, kNoPlugin,
         false, QProcess::NormalExit, 1, "Corvane could not start: Qt could not set up its platform \"wayland;xcb\": ",
         "Available platform plugins are: xcb.\n", 1},
        {"no keymap after the set-up, display answers", Session::X11, false, "failed to compile a keymap", true,
         QProcess::CrashExit, 0, kSetUpWarning, "failed to compile a keymap\n", 2},
        {"no fatal message", Session::X11, false, "-", false, QProcess::NormalExit, 0, kSetUpWarning, kSetUpWarning,
         1},
        // Where Xlib finds Qt's connection broken: only Qt's warning of that, while it sets itself
        // up and once the display has gone, is the display's loss.
        {"the X11 connection broke while setting up, display gone", Session::X11, true, kConnectionBroke, false,
         QProcess::NormalExit, 1, kLostLine, kLostLineEnd, 1},
        {"the X11 connection broke while setting up, display answers", Session::X11, false, kConnectionBroke,
         false, QProcess::NormalExit, 0, kSetUpWarning, kConnectionBrokeLine, 2},
        {"the X11 connection broke after the set-up, display gone", Session::X11, true, kConnectionBroke, true,
         QProcess::NormalExit, 0, kSetUpWarning, kConnectionBrokeLine, 2},
        {"another warning while setting up, display gone", Session::X11, true, "--warn:QXcbConnection: XCB error",
         false, QProcess::NormalExit, 0, kSetUpWarning, "QXcbConnection: XCB error\n", 2},
        // Where Qt's X platform reads through a null reply once its display has gone.
        {"a fault while setting up, display gone", Session::X11, true, "--fault", false, QProcess::NormalExit, 1,
         kLostLine, kLostLineEnd, 1},
        {"a fault while setting up, display answers", Session::X11, false, "--fault", false, QProcess::CrashExit, 0,
         nullptr, nullptr, 0},
        {"a fault after the set-up, display gone", Session::X11, true, "--fault", true, QProcess::CrashExit, 0,
         kSetUpWarning, kSetUpWarning, 1},
        // The release hangs the check's connection up while the handler waits for the display's end.
        {"a fault on another thread as the connection is released, display answers", Session::X11, false,
         "--fault-as-released", false, QProcess::CrashExit, 0, kSetUpWarning, kSetUpWarning, 1},
    };
    for (const PlatformCase& c : cases) {
        SCOPED_TRACE(c.name);
        OwnXServer x;
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        QProcess probe;
        probe.setProcessEnvironment(environmentOf(c.session, x));
        QStringList arguments{QString::fromUtf8(c.fatal)};
        if (c.fatalWhenReady)
            arguments << "--when-ready";
        probe.start(QCoreApplication::applicationDirPath() + "/platform_failure_probe", arguments);
        ASSERT_TRUE(probe.waitForStarted(kLimitMs));
        ASSERT_TRUE(probe.waitForReadyRead(kLimitMs));
        ASSERT_EQ(probe.readLine(), "checked\n") << probe.readAllStandardError().toStdString();
        if (c.displayGoes)
            x.end();
        probe.write("go\n");
        ASSERT_TRUE(probe.waitForFinished(kLimitMs));
        const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
        EXPECT_EQ(probe.exitStatus(), c.exitStatus) << errors.toStdString();
        if (c.exitStatus == QProcess::NormalExit) {
            EXPECT_EQ(probe.exitCode(), c.exitCode) << errors.toStdString();
        }
        EXPECT_TRUE(errors.startsWith(QString::fromUtf8(c.errorsStart))) << errors.toStdString();
        EXPECT_TRUE(errors.endsWith(QString::fromUtf8(c.errorsEnd))) << errors.toStdString();
        EXPECT_EQ(errors.count('\n'), c.errorLines) << errors.toStdString();
        if (c.exitStatus == QProcess::CrashExit) {
            EXPECT_EQ(probe.exitCode(), QByteArray(c.fatal).startsWith("--fault") ? SIGSEGV : SIGABRT);
        }
    }
}
