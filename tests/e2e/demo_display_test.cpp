#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

#include "DemoProgram.h"
#include "support/qt/GraphicalSession.h"

namespace {

// An X display number that no server uses.
const char kUnreachable[] = ":65123";

}  // namespace

// Where the display that its environment names does not answer (which
// `make run` answers with the advice to use `make demo`), the demo says so
// in one line and runs offscreen, as without a display: it ends after the
// whole sync with status 0, and its private home is gone. The cases run
// side by side.
TEST(CorvaneDemo, runs_offscreen_where_the_display_named_does_not_answer)
{
    const struct {
        const char* name;
        std::map<QString, QString> session;
        QString line;
    } cases[] = {
        {"a DISPLAY where no X server answers",
         {{"DISPLAY", kUnreachable}},
         QStringLiteral("Corvane demo: runs offscreen, as without a display: Corvane needs a graphical session: the "
                        "display %1 (DISPLAY) cannot be reached (no X server answers there, or it refused the "
                        "connection)\n")
             .arg(kUnreachable)},
        {"only a WAYLAND_DISPLAY that names no socket",
         {{"WAYLAND_DISPLAY", "wayland-corvane-none"}},
         "Corvane demo: runs offscreen, as without a display: Corvane needs an X display (DISPLAY is not set; on a "
         "Wayland desktop, Xwayland gives one)\n"},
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
        EXPECT_TRUE(output.startsWith(cases[i].line)) << output.left(3000).toStdString();
        EXPECT_EQ(output.count(QStringLiteral("runs offscreen")), 1) << output.toStdString();
        EXPECT_TRUE(output.contains(": SyncDone\n")) << output.right(3000).toStdString();
        ASSERT_FALSE(demo.privateHome().isEmpty()) << output.left(3000).toStdString();
        EXPECT_FALSE(QFileInfo::exists(demo.privateHome())) << demo.privateHome().toStdString();
    }
}
