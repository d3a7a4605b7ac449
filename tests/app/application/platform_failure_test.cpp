#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include "support/hang_limit.hpp"
#include "support/qt/OwnXServer.h"

namespace {

const int kLimitMs = test_limits::kHangLimitMs;

struct PlatformCase {
    const char* name;
    bool displayGoes;
    // Qt's fatal message, or "-" for none.
    const char* fatal;
    QProcess::ExitStatus exitStatus;
    int exitCode;  // when it exits
    // The standard error, from the start (the display's line) or in full.
    const char* errorsStart;
    const char* errorsEnd;
};

const char kLostLine[] = "Corvane needs a graphical session: the display ";
const char kNoPlugin[] = "This application failed to start because no Qt platform plugin could be initialized. "
                         "Reinstalling the application may fix this problem.";

}  // namespace

// Qt's messages while its X platform sets itself up, after the start-up's
// check of the display passed. A fatal one once the display has gone gives
// way to the display's one line and exit status 1: Qt's warnings about the
// same loss, held back, are not shown. A fatal one while the display still
// answers is Qt's own: it comes after what was held back, and Qt aborts.
// Without one, what was held back is shown once the platform is ready.
TEST(PlatformFailure, a_fatal_message_of_qt_after_the_display_went_is_the_displays_one_line_and_status_1)
{
    const PlatformCase cases[] = {
        {"no keymap, display gone", true, "failed to compile a keymap", QProcess::NormalExit, 1, kLostLine,
         " (DISPLAY) cannot be reached (no X server answers there, or it refused the connection)\n"},
        {"no platform plugin, display gone", true, kNoPlugin, QProcess::NormalExit, 1, kLostLine,
         " (DISPLAY) cannot be reached (no X server answers there, or it refused the connection)\n"},
        {"no keymap, display answers", false, "failed to compile a keymap", QProcess::CrashExit, 0,
         "qt.qpa.xcb: could not connect to display\n", "failed to compile a keymap\n"},
        {"no fatal message", false, "-", QProcess::NormalExit, 0, "qt.qpa.xcb: could not connect to display\n",
         "qt.qpa.xcb: could not connect to display\n"},
    };
    for (const PlatformCase& c : cases) {
        SCOPED_TRACE(c.name);
        OwnXServer x;
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        QProcessEnvironment environment = x.environment();
        environment.remove("QT_MESSAGE_PATTERN");
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationDirPath() + "/platform_failure_probe", {QString::fromUtf8(c.fatal)});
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
        EXPECT_EQ(errors.count('\n'), c.exitStatus == QProcess::CrashExit ? 2 : 1) << errors.toStdString();
    }
}
