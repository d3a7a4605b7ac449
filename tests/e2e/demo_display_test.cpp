#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

#include "DemoProgram.h"
#include "LeakCheck.h"
#include "support/app/XWindows.h"
#include "support/qt/GraphicalSession.h"
#include "support/qt/OwnXServer.h"

namespace {

// An X display number that no server uses.
const char kUnreachable[] = ":65123";
const QString kOffscreenLine = QStringLiteral("Corvane demo: runs offscreen: ");

}  // namespace

// Unless Corvane's own check finds a platform that shows the window here
// among those Qt would try, or QT_QPA_PLATFORM has Qt run offscreen from
// the start (in any spelling), the demo runs offscreen, whatever the names,
// and says so in one line (unless nothing was named at all), without Qt's
// lines about a platform it would have tried first. Either way Qt's
// platform is offscreen: the demo ends by itself after the whole sync with
// status 0, and its private home is gone. The cases run side by side.
TEST(CorvaneDemo, runs_offscreen_and_ends_by_itself_wherever_qt_would_have_no_display)
{
    OwnXServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    const QString unreachableLine = QStringLiteral("Corvane needs a graphical session: the display "
                                                   "%1 (DISPLAY) cannot be reached (no X server answers there, or it "
                                                   "refused the connection)\n")
                                        .arg(kUnreachable);
    const QString noDisplayLine =
        QStringLiteral("Corvane needs a graphical session (DISPLAY is not set)\n");
    const QString noScreenLine = QStringLiteral("Corvane needs a graphical session: the X server of "
                                                "the display %1.%2 (DISPLAY) has no screen %2\n");
    const struct {
        const char* name;
        std::map<QString, QString> session;
        // The demo's line after kOffscreenLine; none where null.
        QString line;
    } cases[] = {
        {"a DISPLAY where no X server answers", {{"DISPLAY", kUnreachable}}, unreachableLine},
        {"only a WAYLAND_DISPLAY that names no socket",
         {{"WAYLAND_DISPLAY", "wayland-corvane-none"}},
         "Corvane needs an X display (DISPLAY is not set; on a Wayland desktop, Xwayland gives "
         "one)\n"},
        {"no DISPLAY, X11 named", {{"QT_QPA_PLATFORM", "xcb"}}, noDisplayLine},
        {"no DISPLAY, Wayland then X11 named", {{"QT_QPA_PLATFORM", "wayland;xcb"}}, noDisplayLine},
        {"a screen that the X server does not have",
         {{"DISPLAY", x.display() + ".1"}},
         noScreenLine.arg(x.display(), "1")},
        {"a screen written as a negative number",
         {{"DISPLAY", x.display() + ".-1"}},
         noScreenLine.arg(x.display(), "-1")},
        {"a screen past the largest int",
         {{"DISPLAY", x.display() + ".2147483648"}},
         noScreenLine.arg(x.display(), "2147483648")},
        {"no DISPLAY, Wayland alone named",
         {{"QT_QPA_PLATFORM", "wayland"}},
         "Corvane cannot use Qt's Wayland platform, which QT_QPA_PLATFORM=wayland names ("},
        {"no DISPLAY, a name the checks do not know",
         {{"QT_QPA_PLATFORM", "corvane-none"}},
         "QT_QPA_PLATFORM=corvane-none names no platform that shows its window here\n"},
        {"no DISPLAY, offscreen named in capitals", {{"QT_QPA_PLATFORM", "Offscreen"}}, QString()},
        {"X11 named first where no X server answers, offscreen after it",
         {{"DISPLAY", kUnreachable}, {"QT_QPA_PLATFORM", "xcb;offscreen"}},
         unreachableLine},
        {"nothing named", {}, QString()},
    };
    QTemporaryDir runtime;
    std::vector<std::unique_ptr<DemoProgram>> demos;
    for (const auto& c : cases)
        demos.push_back(std::make_unique<DemoProgram>(
            withGraphicalSession(QProcessEnvironment::systemEnvironment(), runtime.path(), c.session)));
    for (size_t i = 0; i < demos.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        DemoProgram& demo = *demos[i];
        ASSERT_TRUE(demo.waitForEnd()) << demo.output().right(3000).toStdString();
        const QString output = QString::fromLocal8Bit(demo.output());
        EXPECT_EQ(demo.process().exitStatus(), QProcess::NormalExit) << output.right(3000).toStdString();
        EXPECT_EQ(demo.process().exitCode(), 0) << output.right(3000).toStdString();
        if (!cases[i].line.isNull()) {
            EXPECT_TRUE(output.startsWith(kOffscreenLine + cases[i].line)) << output.left(3000).toStdString();
        }
        EXPECT_EQ(output.count(QStringLiteral("runs offscreen")), cases[i].line.isNull() ? 0 : 1)
            << output.toStdString();
        EXPECT_TRUE(output.contains(": SyncDone\n")) << output.right(3000).toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("could not connect to display"))) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("Qt platform plugin"))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("  screenshot: "))) << output.right(3000).toStdString();
        ASSERT_FALSE(demo.privateHome().isEmpty()) << output.left(3000).toStdString();
        EXPECT_FALSE(QFileInfo::exists(demo.privateHome())) << demo.privateHome().toStdString();
    }
}

// On a display of a desktop without a tray, closing Corvane's window while
// the sync runs ends the demo: one line says that it ended before its sync
// did, and its status is not 0.
TEST(CorvaneDemo, says_so_when_its_window_is_closed_before_the_sync_ended)
{
    OwnXServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    DemoProgram demo(withoutLeakCheck(x.environment()));
    ASSERT_TRUE(demo.waitForOutput(": SyncOn\n").contains(": SyncOn\n")) << demo.output().toStdString();
    XWindows screen(x.display());
    ASSERT_TRUE(screen.connected());
    const qint64 pid = demo.process().processId();
    const std::vector<XWindows::Window> shown = screen.shownWindowsOf(pid);
    ASSERT_FALSE(shown.empty()) << demo.output().toStdString();
    for (XWindows::Window window : shown)
        EXPECT_TRUE(screen.close(window));

    ASSERT_TRUE(demo.waitForEnd()) << demo.output().right(3000).toStdString();
    const QString output = QString::fromLocal8Bit(demo.output());
    EXPECT_EQ(demo.process().exitStatus(), QProcess::NormalExit) << output.right(3000).toStdString();
    EXPECT_NE(demo.process().exitCode(), 0) << output.right(3000).toStdString();
    EXPECT_EQ(output.count(QStringLiteral("Corvane demo: ended before its sync did (Corvane was quit, or its window "
                                          "closed, while the sync ran)\n")),
              1)
        << output.right(3000).toStdString();
}
