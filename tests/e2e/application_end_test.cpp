#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gmock/gmock.h>

#include "Common.h"
#include "DemoProgram.h"
#include "LeakCheck.h"
#include "ProcessOutput.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "support/hang_limit.hpp"
#include "support/qt/CuttingXRelay.h"
#include "support/qt/OwnXServer.h"
#include "support/test_paths.hpp"

namespace {

const int kLimitMs = test_limits::kHangLimitMs;

QString logFileNow()
{
    return VantorLib::Common::getLogPath() + QStringLiteral("/cv_")
        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

QString logFrom(qint64 offset)
{
    QFile file(logFileNow());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text) || !file.seek(offset))
        return {};
    return QString::fromUtf8(file.readAll());
}

qint64 logSize()
{
    return QFileInfo(logFileNow()).size();
}

// Runs the event loop until the log written since offset holds text, at most kLimitMs.
bool waitForLogText(qint64 offset, const QString& text)
{
    QFileSystemWatcher watcher({VantorLib::Common::getLogPath()});
    const QDeadlineTimer deadline(kLimitMs);
    while (!logFrom(offset).contains(text) && !deadline.hasExpired()) {
        if (QFile::exists(logFileNow()) && watcher.files().isEmpty())
            watcher.addPath(logFileNow());
        QEventLoop loop;
        QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &loop, &QEventLoop::quit);
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(int(qMin<qint64>(deadline.remainingTime(), 1000)), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return logFrom(offset).contains(text);
}

// The lines process pid wrote (without their prefix), in order.
QStringList linesOf(const QString& log, qint64 pid)
{
    const QRegularExpression prefix(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] \\[%0\\] ").arg(pid));
    QStringList lines;
    for (QString line : log.split(QLatin1Char('\n')))
        if (line.contains(prefix))
            lines << line.remove(prefix);
    return lines;
}

QString settingsText()
{
    QFile file(QSettings().fileName());
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

QString corvaneProgram()
{
    return QString::fromStdString(test_paths::binary_dir() + "/app/Corvane");
}

// Corvane's environment with display_end_at_title preloaded, which the
// address sanitizer lets come before its own library.
QProcessEnvironment endingAtFirstTitle(const QProcessEnvironment& environment)
{
    QProcessEnvironment preloading = withoutLeakCheck(environment);
    preloading.insert("ASAN_OPTIONS", preloading.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    preloading.insert("LD_PRELOAD",
                      QCoreApplication::applicationDirPath() + QStringLiteral("/display_end_at_title.so"));
    return preloading;
}

// Later starts ("1") or first ones ("0"), which make their first window while
// they start; without a proxy.
void startsAs(const char* secondTimeUse)
{
    VantorLib::Common::setSettingsValue(QStringLiteral("secondtimeuse"), QString::fromLatin1(secondTimeUse));
    VantorLib::Common::setSettingsValue(QStringLiteral("proxytype"), QStringLiteral("0"));
    VantorLib::SettingsStore::instance().flush();
}

// Each start that the log tells of has its footer.
testing::AssertionResult everyLoggedStartEnded(const QString& log)
{
    const int started = log.count(QStringLiteral("Application started at: "));
    const int closed = log.count(QStringLiteral("Application closed at: "));
    if (started == closed)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << started << " starts, " << closed << " footers: "
                                       << log.right(3000).toStdString();
}

enum class Ending { DisplayGoes, Terminated };

struct EndCase {
    const char* name;
    // The real program, or the probe with these arguments.
    bool realProgram;
    QStringList arguments;
    // What the program writes once it runs (the probe on its output, the
    // real program in its log).
    const char* running;
    Ending ending;
    int status;
    // The line before the footer, when the case names one.
    const char* lastLine;
};

}  // namespace

// Corvane with the real connection provider and device library on an X
// server of its own: its display goes away (Qt's X platform plugin then
// calls exit(1)), or the system asks it to stop while a device is in the
// middle of a sync. Either way the device library stops before the static
// objects go: the process ends with the status its way out names, never by
// a signal (no core), with the settings written and one footer. A driver
// whose thread never comes back holds the end up for the stop limit only.
TEST(CorvaneEnd, every_way_out_stops_the_device_library_and_ends_with_its_own_status)
{
    const EndCase cases[] = {
        {"display goes, no device, the installed drivers", true, {}, "*** Second time use detected ***",
         Ending::DisplayGoes, 1, nullptr},
        {"display goes, HID device mid-sync", false, {"--device", "hid"}, "mid-sync", Ending::DisplayGoes, 1,
         nullptr},
        {"display goes, CDC-ACM device mid-sync", false, {"--device", "cdc_acm"}, "mid-sync", Ending::DisplayGoes, 1,
         nullptr},
        {"SIGTERM, CDC-ACM device mid-sync", false, {"--device", "cdc_acm"}, "mid-sync", Ending::Terminated, 0,
         nullptr},
        {"SIGTERM, network device mid-sync", false, {"--device", "tcp"}, "mid-sync", Ending::Terminated, 0, nullptr},
        {"display goes, a driver that never stops", false, {"--driver-that-never-stops", "--stop-limit-ms", "2000"},
         "running", Ending::DisplayGoes, 1,
         " ERROR: Corvane's devices did not stop within 2 s at its end (a device driver does not come back): it "
         "ends without waiting for them."},
    };
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    for (const EndCase& end : cases) {
        SCOPED_TRACE(end.name);
        startsAs("1");
        QSettings().remove(QStringLiteral("qxversion"));
        QSettings().sync();
        OwnXServer x;
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        const QProcessEnvironment environment =
            end.realProgram ? withoutLeakCheck(x.environment()) : x.environment();
        const qint64 logStart = logSize();

        QProcess corvane;
        corvane.setProcessEnvironment(environment);
        corvane.setProcessChannelMode(QProcess::MergedChannels);
        corvane.start(end.realProgram ? corvaneProgram()
                                      : QCoreApplication::applicationDirPath() + "/corvane_real_probe",
                      end.arguments);
        ASSERT_TRUE(corvane.waitForStarted(kLimitMs));
        const qint64 pid = corvane.processId();
        QByteArray output;
        if (end.realProgram)
            ASSERT_TRUE(waitForLogText(logStart, QString::fromLatin1(end.running)));
        else
            ASSERT_TRUE((output = waitForOutput(corvane, end.running)).contains(end.running)) << output.toStdString();

        if (end.ending == Ending::DisplayGoes)
            x.end();
        else
            ::kill(pid_t(pid), SIGTERM);
        ASSERT_TRUE(corvane.waitForFinished(kLimitMs)) << "still running " << kLimitMs << " ms after its end began";
        output += corvane.readAll();
        QFile::remove(SingleInstance::socketPathIn(runtime));

        EXPECT_EQ(corvane.exitStatus(), QProcess::NormalExit) << output.right(3000).toStdString();
        EXPECT_EQ(corvane.exitCode(), end.status) << output.right(3000).toStdString();
        EXPECT_FALSE(output.contains("terminate called")) << output.right(3000).toStdString();
        if (end.running == QByteArrayLiteral("mid-sync")) {
            // The device threads, still at work, may use what was made after start-up: it goes only
            // once they have stopped (at an exit(), not at all).
            const int stopped = output.indexOf("Listener stopped");
            EXPECT_NE(stopped, -1) << output.right(3000).toStdString();
            const int gone = output.indexOf("a static made mid-sync goes");
            EXPECT_TRUE(gone == -1 || gone > stopped) << output.right(3000).toStdString();
        }
        const QString log = logFrom(logStart);
        EXPECT_EQ(log.count(QStringLiteral("Application closed at: ")), 1) << log.right(3000).toStdString();
        EXPECT_TRUE(log.trimmed().split('\n').mid(log.trimmed().split('\n').size() - 2).join('\n').startsWith(
            "Application closed at: "))
            << log.right(2000).toStdString();
        const QStringList lines = linesOf(log, pid);
        ASSERT_FALSE(lines.isEmpty());
        if (end.lastLine) {
            EXPECT_EQ(lines.last().toStdString(), end.lastLine);
        }
        EXPECT_THAT(settingsText().split(QLatin1Char('\n')), testing::Contains(QStringLiteral("qxversion=3.0.0.1337")));
    }
}

// The display goes at moments spread over the first moments of a start of
// Corvane itself (the real provider and device library with the installed
// drivers), as at a logout right after an autostart: from the moment its
// check of the display has connected, between the check and Qt's
// connection, while Qt's X platform sets itself up, while the device library
// starts and the first window is made, once it runs. Every start ends by
// itself with exit status 1 (no signal, no abort of a thread still
// running), and a log that was begun ends with one footer.
TEST(CorvaneEnd, a_display_that_goes_while_corvane_starts_ends_it_with_status_1)
{
    startsAs("0");
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Closer together at first: Qt's platform sets itself up within some tens of milliseconds.
    for (const int moment : {0, 20, 40, 60, 80, 120, 160, 200, 300, 400}) {
        SCOPED_TRACE(QStringLiteral("the display goes %1 ms after the check connected").arg(moment).toStdString());
        OwnXServer x;
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        const qint64 logStart = logSize();
        QProcess corvane;
        corvane.setProcessEnvironment(withoutLeakCheck(x.environment()));
        corvane.setProcessChannelMode(QProcess::MergedChannels);
        corvane.start(corvaneProgram(), QStringList());
        ASSERT_TRUE(corvane.waitForStarted(kLimitMs));
        ASSERT_TRUE(x.waitForClient()) << corvane.readAll().toStdString();
        // The moment the display goes: what the case is about, not a wait for something.
        QThread::msleep(unsigned(moment));
        x.end();
        ASSERT_TRUE(corvane.waitForFinished(kLimitMs)) << "still running " << kLimitMs << " ms after its display went";
        QFile::remove(SingleInstance::socketPathIn(runtime));
        const QByteArray output = corvane.readAll();
        EXPECT_EQ(corvane.exitStatus(), QProcess::NormalExit) << output.right(3000).toStdString();
        EXPECT_EQ(corvane.exitCode(), 1) << output.right(3000).toStdString();
        EXPECT_FALSE(output.contains("terminate called")) << output.right(3000).toStdString();
        EXPECT_TRUE(everyLoggedStartEnded(logFrom(logStart)));
    }
}

// The display goes at points of Qt's own connection to it, counted in the
// bytes that Qt has sent, as the X server sees them: before Xlib has opened
// the display, while Xlib opens it, while Qt's X platform sets itself up
// (asking for its atoms, whose replies it reads without looking whether they
// came), while the device library starts and the first window is made; and
// as Qt titles its first window (its selection's) while it sets itself up,
// where Xlib, through which the title goes, finds the connection broken once
// Qt's own handler of that is in place. Every start ends by itself with exit
// status 1 and no signal, and a log that was begun ends with its footer.
// Where Corvane ends it (before Xlib's open, while Xlib opens the display
// and while Qt sets itself up, by some 5000 bytes with Qt 5.15), the
// standard error is the display's one line.
TEST(CorvaneEnd, a_display_that_goes_at_any_point_of_qts_connection_ends_it_with_status_1)
{
    startsAs("0");
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const struct {
        long long bytes;
        bool displaysLine;
        bool atFirstTitle = false;  // instead, as Qt titles its first window
    } cuts[] = {{0, true},    {12, true},    {100, true},    {400, true},    {1000, true},   {2000, true},
                {4000, true}, {8000, false}, {16000, false}, {32000, false}, {64000, false}, {128000, false},
                {0, true, true}};
    OwnXServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.atFirstTitle ? std::string("the display goes as Qt titles its first window")
                                      : QStringLiteral("the display goes after %1 bytes of Qt's connection")
                                            .arg(cut.bytes)
                                            .toStdString());
        // The start-up's check connects first, Qt second; at the first title, the preloaded
        // display_end_at_title makes a third, at whose start the relay cuts them all.
        CuttingXRelay relay(x.display(), cut.atFirstTitle ? 3 : 2, cut.bytes);
        ASSERT_FALSE(relay.display().isEmpty());
        const qint64 logStart = logSize();
        QProcess corvane;
        corvane.setProcessEnvironment(cut.atFirstTitle ? endingAtFirstTitle(relay.environment())
                                                       : withoutLeakCheck(relay.environment()));
        corvane.start(corvaneProgram(), QStringList());
        ASSERT_TRUE(corvane.waitForStarted(kLimitMs));
        ASSERT_TRUE(corvane.waitForFinished(kLimitMs)) << "still running " << kLimitMs << " ms after its display went";
        QFile::remove(SingleInstance::socketPathIn(runtime));
        const QByteArray errors = corvane.readAllStandardError();
        EXPECT_TRUE(relay.hasCut());
        EXPECT_EQ(corvane.exitStatus(), QProcess::NormalExit) << errors.right(3000).toStdString();
        EXPECT_EQ(corvane.exitCode(), 1) << errors.right(3000).toStdString();
        if (cut.displaysLine) {
            EXPECT_EQ(errors.toStdString(), "Corvane needs a graphical session: the display " + relay.display().toStdString()
                                                + " (DISPLAY) cannot be reached (no X server answers there, or it "
                                                  "refused the connection)\n");
        }
        EXPECT_TRUE(everyLoggedStartEnded(logFrom(logStart)));
    }
}

// `make demo` on a display that goes while the sync runs (a logout): Corvane
// ends with status 1 and the demo still keeps a copy of Corvane's log, with
// its footer, in the run's folder and says where, and removes its private
// home. Its window is shown by then, drawn without Qt's X GL integration,
// which Corvane does not load.
TEST(CorvaneEnd, the_demo_keeps_the_log_when_its_display_goes_mid_sync)
{
    OwnXServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    DemoProgram demo(withoutLeakCheck(x.environment()));
    ASSERT_TRUE(demo.waitForOutput(": SyncOn\n").contains(": SyncOn\n")) << demo.output().toStdString();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(demo.process().processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    EXPECT_FALSE(loaded.contains("xcb-glx-integration") || loaded.contains("xcb-egl-integration"));

    x.end();
    ASSERT_TRUE(demo.waitForEnd()) << "still running " << kLimitMs << " ms after its display went";
    const QByteArray& output = demo.output();
    EXPECT_EQ(demo.process().exitStatus(), QProcess::NormalExit) << output.right(3000).toStdString();
    EXPECT_EQ(demo.process().exitCode(), 1) << output.right(3000).toStdString();
    const QRegularExpression logLine(QStringLiteral("^Corvane's log: (.*)$"), QRegularExpression::MultilineOption);
    const QStringList copies = logLine.match(QString::fromLocal8Bit(output)).captured(1).split(QStringLiteral(", "));
    ASSERT_FALSE(demo.runFolder().isEmpty()) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(demo.privateHome())) << demo.privateHome().toStdString();
    for (const QString& copy : copies) {
        EXPECT_TRUE(copy.startsWith(demo.runFolder() + QLatin1Char('/'))) << copy.toStdString();
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << output.right(3000).toStdString();
        const QStringList lines = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.value(lines.size() - 2).startsWith(QStringLiteral("Application closed at: ")))
            << lines.mid(lines.size() - 5).join('\n').toStdString();
    }
}
