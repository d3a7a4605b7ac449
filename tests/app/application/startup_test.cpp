#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <sys/file.h>
#include <vector>

#include "Common.h"
#include "Logger.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "Startup.h"
#include "controller_fixture.h"
#include "support/qt/GraphicalSession.h"
#include "support/qt/QtMatchers.h"
#include "support/qt/OwnXServer.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/QueuedSignalSpy.h"
#include "support/app/XWindows.h"
#include "support/web/PageServer.h"
#include "support/hang_limit.hpp"
#include "support/unix_socket_file.hpp"

using testing::ElementsAre;

namespace {

const int kLimitMs = test_limits::kHangLimitMs;

// The start-up of Corvane with a fake provider, beside this test program.
// The fake is enough for the ends tested here (signals, exit(), the last
// window): they check the settings' write, the log and the exit status, which
// no device thread touches; the real provider and device library on those
// ways out are tests/e2e/application_end_test.cpp's.
QString probeProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/corvane_probe");
}

// Runs the event loop until the process has finished, at most kLimitMs.
bool waitForFinished(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    QTimer::singleShot(kLimitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return process.state() == QProcess::NotRunning;
}

// Runs the probe in process until it has ended, at most kLimitMs; its
// process id.
qint64 runToItsEnd(QProcess& process, const QStringList& arguments = QStringList())
{
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    qint64 pid = 0;
    QObject::connect(&process, &QProcess::started, [&] { pid = process.processId(); });
    process.start(probeProgram(), arguments);
    waitForFinished(process);
    return pid;
}

// Runs the event loop until path exists, at most kLimitMs.
bool waitForFile(const QString& path)
{
    QFileSystemWatcher watcher({QFileInfo(path).absolutePath()});
    const QDeadlineTimer deadline(kLimitMs);
    while (!QFile::exists(path) && !deadline.hasExpired()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(int(deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return QFile::exists(path);
}

// The lines that process pid wrote to the log, without their prefix.
QStringList linesOf(const QString& logFile, qint64 pid)
{
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QRegularExpression prefix(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] \\[%0\\] ").arg(pid));
    QStringList lines;
    for (QString line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
        if (line.contains(prefix))
            lines << line.remove(prefix);
    return lines;
}

// Today's log file, without making a log in this process.
QString logFileNow()
{
    return VantorLib::Common::getLogPath() + QStringLiteral("/cv_")
        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
}

QString tail(const QString& logFile, int lineCount)
{
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\n'));
    return lines.mid(lines.size() - lineCount).join(QLatin1Char('\n'));
}

}  // namespace

TEST(startup_test, plug_in_search_is_confined_only_beside_a_plug_in_folder)
{
    const QStringList qtOwn = QCoreApplication::libraryPaths();
    EXPECT_FALSE(setAppLibraryPaths());
    EXPECT_EQ(QCoreApplication::libraryPaths(), qtOwn);

    QDir parent(QCoreApplication::applicationDirPath());
    ASSERT_TRUE(parent.cdUp());
    ASSERT_TRUE(parent.mkdir("PlugIns"));
    const bool confined = setAppLibraryPaths();
    const QStringList paths = QCoreApplication::libraryPaths();
    parent.rmdir("PlugIns");
    QCoreApplication::setLibraryPaths(qtOwn);
    EXPECT_TRUE(confined);
    EXPECT_EQ(paths, QStringList(QDir(QCoreApplication::applicationDirPath()).absolutePath()));
}

// This test program is the running instance; the probe is the second start.
TEST_F(ControllerTest, second_start_wakes_the_running_instance_and_exits_with_0)
{
    SingleInstance instance;
    ASSERT_TRUE(instance.isPrimary());
    start();
    ASSERT_TRUE(adoptController(instance, controller()));
    QueuedSignalSpy received(&instance, SIGNAL(messageReceived(QString)));
    const QString logFile = VantorLib::Logger::instance()->getCurrentFile();

    QProcess second;
    const qint64 secondPid = runToItsEnd(second);
    ASSERT_EQ(second.state(), QProcess::NotRunning);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    ASSERT_TRUE(received.wait(1, kLimitMs));
    EXPECT_EQ(received.last().value(0).toString(), "wakeup");
    EXPECT_EQ(instance.activationWindow(), controller());
    // The second start writes its one line after its own start header, and no footer.
    EXPECT_THAT(linesOf(logFile, secondPid), ElementsAre("Application already running. Waking up..."));
    EXPECT_FALSE(tail(logFile, 4).contains("Application closed at: "));
}

// The probe is the running instance; the system asks it to stop.
TEST(startup_test, termination_signal_shuts_down_like_quit_and_the_log_ends_with_its_footer)
{
    const QString socket =
        SingleInstance::socketPathIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(probeProgram(), QStringList());
        ASSERT_TRUE(first.waitForStarted(kLimitMs));
        const qint64 pid = first.processId();
        ASSERT_TRUE(waitForFile(socket));

        ::kill(pid_t(pid), signalNumber);
        ASSERT_TRUE(waitForFinished(first));
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);

        const QString logFile = logFileNow();
        const QStringList lines = linesOf(logFile, pid);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), "Application version: 3.0.0.1337");
        EXPECT_EQ(lines.last(), QStringLiteral("Quit requested by the system (signal %0).").arg(signalNumber));
        EXPECT_TRUE(tail(logFile, 2).startsWith("Application closed at: ")) << tail(logFile, 4).toStdString();
        EXPECT_FALSE(QFile::exists(socket));
    }
}

// The probe holds its settings writes until it ends: the version it stores
// at start is in the settings file because its shut-down wrote it there.
TEST(startup_test, a_setting_stored_while_running_is_in_the_file_after_the_quit)
{
    VantorLib::Common::getSettingsValue(QStringLiteral("language"));  // the application names of the store
    VantorLib::SettingsStore::instance().flush();
    QSettings().remove(QStringLiteral("qxversion"));
    const QString settingsFile = QSettings().fileName();
    const QString socket =
        SingleInstance::socketPathIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));

    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedChannels);
    probe.start(probeProgram(), QStringList());
    ASSERT_TRUE(probe.waitForStarted(kLimitMs));
    ASSERT_TRUE(waitForFile(socket));
    ::kill(pid_t(probe.processId()), SIGTERM);
    ASSERT_TRUE(waitForFinished(probe));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);

    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_THAT(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')),
                testing::Contains(QStringLiteral("qxversion=3.0.0.1337")));
}

// Qt ends the process through exit() when its display connection breaks,
// as at the end of the desktop session: the settings set while it ran are
// still written, and the log still ends with its footer. (The fake provider
// is enough for the write and the footer; the real provider and device
// library on this way out are tests/e2e/application_end_test.cpp's.)
TEST(startup_test, an_exit_while_running_still_writes_the_settings_and_ends_the_log_with_its_footer)
{
    VantorLib::Common::getSettingsValue(QStringLiteral("language"));  // the application names of the store
    VantorLib::SettingsStore::instance().flush();
    QSettings().remove(QStringLiteral("qxversion"));
    const QString settingsFile = QSettings().fileName();

    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedChannels);
    probe.start(probeProgram(), QStringList("--exit-when-running"));
    ASSERT_TRUE(probe.waitForStarted(kLimitMs));
    const qint64 pid = probe.processId();
    ASSERT_TRUE(waitForFinished(probe));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 1);

    // exit() leaves the instance's socket behind, as a crash does; the next
    // start takes over, but the tests that follow wait for a new one.
    QFile::remove(
        SingleInstance::socketPathIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)));
    const QString logFile = logFileNow();
    ASSERT_FALSE(linesOf(logFile, pid).isEmpty());
    EXPECT_TRUE(tail(logFile, 2).startsWith("Application closed at: ")) << tail(logFile, 4).toStdString();
    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_THAT(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')),
                testing::Contains(QStringLiteral("qxversion=3.0.0.1337")));
}

// An X server that has no other client (Xvfb as it starts by default, as on
// CI machines and for a first `make demo` with a fresh Xvfb) resets when its
// last client leaves, and refuses a connection that comes at that moment:
// the start-up's check of the display must not leave before Qt has made its
// own connection, or Qt's comes during the reset now and then and Qt aborts.
// Many starts in a row, each on a fresh server: each runs (and ends through
// exit(1) once its event loop runs), and the server is never left without a
// client until Corvane ends.
TEST(startup_test, a_start_on_an_x_server_without_other_clients_never_leaves_it_without_one)
{
    const int kStarts = 6;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE(start);
        OwnXServer x(OwnXServer::Reset::WhenLastClientLeaves);
        ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
        QProcess probe;
        probe.setProcessEnvironment(x.environment());
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(probeProgram(), QStringList("--exit-when-running"));
        ASSERT_TRUE(probe.waitForStarted(kLimitMs));
        ASSERT_TRUE(waitForFinished(probe));
        QFile::remove(SingleInstance::socketPathIn(runtime));
        const QByteArray output = probe.readAll();
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << output.right(3000).toStdString();
        EXPECT_EQ(probe.exitCode(), 1) << output.right(3000).toStdString();
        // None before Corvane's end (the server may not have seen it yet).
        const std::vector<int> clients = x.clientCounts();
        ASSERT_FALSE(clients.empty());
        const auto none = std::find(clients.begin(), clients.end(), 0);
        EXPECT_TRUE(none == clients.end() || none == clients.end() - 1) << testing::PrintToString(clients);
    }
}

// Corvane draws through X, also on a Wayland desktop (Qt 5 takes X11 where
// no Wayland platform plugin would set itself up): without an X display, on
// a screen that its X server lacks (also one that Xlib would read as a
// negative number, where Qt's X platform would fault), where Qt is told to
// use Wayland alone and cannot, or where no platform of Qt sets itself up,
// it ends with one line and status 1, where Qt would abort or fault.
TEST(startup_test, without_an_x_display_or_a_platform_that_sets_itself_up_corvane_ends_with_one_line_and_status_1)
{
    const char kNoXDisplay[] =
        "Corvane needs an X display (DISPLAY is not set; on a Wayland desktop, Xwayland gives one)\n";
    OwnXServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    const QString noScreen = QStringLiteral(
        "Corvane needs a graphical session: the X server of the display %1.%2 (DISPLAY) has no screen %2\n");
    QTemporaryDir runtime;
    const unix_socket_file wayland(runtime.filePath("wayland-0").toStdString());
    ASSERT_TRUE(wayland.listening());
    const struct {
        const char* name;
        std::map<QString, QString> session;
        QString errorsStart;
        QString errorsEnd;
        QStringList arguments = {};
    } cases[] = {
        {"a Wayland display that answers", {{"WAYLAND_DISPLAY", "wayland-0"}}, kNoXDisplay, kNoXDisplay},
        {"a Wayland session whose WAYLAND_DISPLAY names no socket",
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-corvane-none"}},
         kNoXDisplay,
         kNoXDisplay},
        {"a screen written as a negative number",
         {{"DISPLAY", x.display() + ".-1"}},
         noScreen.arg(x.display(), "-1"),
         noScreen.arg(x.display(), "-1")},
        {"a screen past the largest int",
         {{"DISPLAY", x.display() + ".2147483648"}},
         noScreen.arg(x.display(), "2147483648"),
         noScreen.arg(x.display(), "2147483648")},
        {"a screen that wraps to screen 1",
         {{"DISPLAY", x.display() + ".4294967297"}},
         noScreen.arg(x.display(), "4294967297"),
         noScreen.arg(x.display(), "4294967297")},
        {"a screen written as a negative number after -display",
         {{"DISPLAY", x.display()}},
         QString(noScreen).replace("(DISPLAY)", "(-display)").arg(x.display(), "-1"),
         "\n",
         {"-display", x.display() + ".-1"}},
        // Its display does not answer, so that an installed plugin would not set itself up either.
        {"Wayland alone named, without its plugin",
         {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-corvane-none"}},
         "Corvane cannot use Qt's Wayland platform, which QT_QPA_PLATFORM=wayland names (",
         "\n"},
        {"a platform that is not installed",
         {{"QT_QPA_PLATFORM", "corvane-none"}},
         "Corvane could not start: Qt could not set up its platform \"corvane-none\": This application failed to "
         "start because no Qt platform plugin could be initialized.",
         "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess probe;
        probe.setProcessEnvironment(
            withGraphicalSession(QProcessEnvironment::systemEnvironment(), runtime.path(), c.session));
        probe.start(probeProgram(), c.arguments);
        ASSERT_TRUE(probe.waitForStarted(kLimitMs));
        ASSERT_TRUE(waitForFinished(probe));
        const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(probe.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(errors.startsWith(c.errorsStart)) << errors.toStdString();
        EXPECT_TRUE(errors.endsWith(c.errorsEnd)) << errors.toStdString();
        EXPECT_EQ(errors.count('\n'), 1) << errors.toStdString();
    }
}

// A Wayland desktop with Xwayland: Qt 5 tries its Wayland platform first,
// which is not installed or does not set itself up (here its display names
// no socket, so that an installed one would not either), and Corvane runs
// on the X display.
TEST(startup_test, on_a_wayland_desktop_with_xwayland_corvane_runs_on_the_x_display)
{
    OwnXServer x;
    ASSERT_FALSE(x.display().isEmpty()) << "Xvfb did not start";
    QTemporaryDir runtime;
    QProcess probe;
    const std::map<QString, QString> session{
        {"DISPLAY", x.display()}, {"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-corvane-none"}};
    probe.setProcessEnvironment(withGraphicalSession(x.environment(), runtime.path(), session));
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(probeProgram(), QStringList("--quit-when-running"));
    ASSERT_TRUE(probe.waitForStarted(kLimitMs));
    ASSERT_TRUE(waitForFinished(probe));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    EXPECT_EQ(probe.readAllStandardOutput(), "running on xcb\n");
}

// A library calls exit() on a thread of its own while Corvane starts (here
// while its controller is being made): the GUI thread goes on starting
// meanwhile, so nothing may be torn down under it. The process ends at once
// with that exit's status, and its log says why before the footer.
TEST(startup_test, an_exit_on_another_thread_while_starting_ends_with_its_status_and_a_line)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        QProcess probe;
        const qint64 pid = runToItsEnd(probe, QStringList("--exit-on-another-thread-while-starting"));
        ASSERT_EQ(probe.state(), QProcess::NotRunning);
        QFile::remove(SingleInstance::socketPathIn(runtime));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 3);
        const QString logFile = logFileNow();
        EXPECT_THAT(linesOf(logFile, pid),
                    testing::Contains(QStringLiteral(" ERROR: Corvane was ended by exit() on a thread other than its "
                                                     "main thread: it ends without stopping its devices.")));
        EXPECT_TRUE(tail(logFile, 2).startsWith("Application closed at: ")) << tail(logFile, 4).toStdString();
    }
}

// The address sanitizer's report of a leak at exit ends the process with
// the sanitizer's own status (the test run gives it one), so a child that is
// expected to end with 1 and leaks fails the check of its status.
TEST(startup_test, a_leak_at_an_exit_with_status_1_is_not_taken_for_that_status)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "not an address sanitizer build";
#endif
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(probeProgram(), QStringList("--exit-with-a-leak-when-running"));
    ASSERT_TRUE(probe.waitForStarted(kLimitMs));
    ASSERT_TRUE(waitForFinished(probe));
    QFile::remove(
        SingleInstance::socketPathIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)));
    const QString output = QString::fromUtf8(probe.readAll());
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(probe.exitCode(), 1) << output.right(3000).toStdString();
    EXPECT_NE(probe.exitCode(), 0);
    EXPECT_TRUE(output.contains("Direct leak of 4711 byte(s)")) << output.right(3000).toStdString();
}

namespace {

// Whether this machine lets a test give a process a mount namespace of its
// own (root, and a kernel and container that allow it).
bool canMountInANamespace()
{
    QProcess unshare;
    unshare.start(QStringLiteral("unshare"), {"--mount", "--propagation", "private", "true"});
    return unshare.waitForFinished(kLimitMs) && unshare.exitStatus() == QProcess::NormalExit && unshare.exitCode() == 0;
}

// Starts the probe in a mount namespace of its own, where its settings folder
// (below configHome) is a small tmpfs holding the settings of a later start.
void startOnASettingsDiskOfItsOwn(QProcess& probe, const QString& settingsFolder, const QString& configHome)
{
    QDir().mkpath(settingsFolder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", configHome);
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=64k,mode=0700 corvane-settings \"$1\" && "
        "printf '[General]\\nsecondtimeuse=1\\nproxytype=0\\n' > \"$1/KelvoCorvane.conf\" && shift && exec \"$@\"");
    probe.start(QStringLiteral("unshare"), {"--mount", "--propagation", "private", "sh", "-c", script, "sh",
                                            settingsFolder, probeProgram()});
}

}  // namespace

// The system asks the probe to stop while a setting it stored is still to
// be written, and its settings folder has become read-only, or full: the
// line before the log's footer says which values are lost and why, and no
// line and no second log follow the footer.
TEST(startup_test, a_last_settings_write_that_fails_is_the_line_before_the_footer)
{
    if (!canMountInANamespace())
        GTEST_SKIP() << "this machine gives the test no mount namespace of its own (it needs root), so no "
                        "read-only or full settings disk";
    const QString socket =
        SingleInstance::socketPathIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    const struct {
        const char* disk;
        QStringList spoil;  // run in the probe's namespace; %1 is the settings folder
        const char* cause;
    } cases[] = {
        {"read-only", {"mount", "-o", "remount,ro", "%1"}, "the folder is read-only (Read-only file system)"},
        {"full", {"sh", "-c", "cat /dev/zero > \"$1/filler\"", "sh", "%1"},
         "no space left on the disk (No space left on device)"},
    };
    for (const auto& disk : cases) {
        SCOPED_TRACE(disk.disk);
        QTemporaryDir configHome;
        const QString settingsFolder = configHome.filePath("Kelvo");
        ASSERT_FALSE(QFile::exists(socket)) << "an earlier start left its socket: it would pass for this one's";
        QProcess probe;
        startOnASettingsDiskOfItsOwn(probe, settingsFolder, configHome.path());
        ASSERT_TRUE(probe.waitForStarted(kLimitMs));
        const qint64 pid = probe.processId();
        ASSERT_TRUE(waitForFile(socket));

        QStringList spoil{"--target", QString::number(pid), "--mount", "--"};
        for (const QString& argument : disk.spoil)
            spoil << QString(argument).replace("%1", settingsFolder);
        QProcess::execute(QStringLiteral("nsenter"), spoil);
        ::kill(pid_t(pid), SIGTERM);
        ASSERT_TRUE(waitForFinished(probe));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);

        const QString logFile = logFileNow();
        const QStringList lines = linesOf(logFile, pid);
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("Quit requested by the system (signal %0).").arg(SIGTERM));
        const std::string last = lines.last().toStdString();
        EXPECT_THAT(last, testing::StartsWith(QStringLiteral("Could not save the settings to %1/KelvoCorvane.conf at "
                                                             "exit: ")
                                                  .arg(settingsFolder)
                                                  .toStdString()));
        EXPECT_THAT(last, testing::HasSubstr(disk.cause));
        EXPECT_THAT(last, testing::MatchesRegex(".*; the values of .*qxversion.* are lost"));
        EXPECT_TRUE(tail(logFile, 2).startsWith("Application closed at: ")) << tail(logFile, 6).toStdString();
    }
}

// The system asks the probe to stop while its window's page is still
// loading (the content server never answers it): the load that the
// shut-down ends is no failure of the page, and the quit line stays the
// log's last line before the footer.
TEST(startup_test, a_page_load_that_the_shut_down_ends_is_not_logged_after_the_quit_line)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.holdPath("/web/ui/index.html");
    // The probe reads hosts.conf beside itself: a copy of it gets one of its own.
    QTemporaryDir folder;
    const QString probe = folder.filePath("corvane_probe");
    ASSERT_TRUE(QFile::copy(probeProgram(), probe));
    QFile hosts(folder.filePath("hosts.conf"));
    ASSERT_TRUE(hosts.open(QIODevice::WriteOnly));
    hosts.write("contenturl=" + server.url("/web").toString().toUtf8() + "\n");
    hosts.close();
    // A first start opens the sync window at once.
    VantorLib::Common::getSettingsValue(QStringLiteral("language"));  // the application names of the store
    VantorLib::SettingsStore::instance().flush();
    QSettings().remove("secondtimeuse");

    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(probe, QStringList());
    ASSERT_TRUE(first.waitForStarted(kLimitMs));
    const qint64 pid = first.processId();
    ASSERT_TRUE(server.waitForHeldRequest(kLimitMs)) << "the sync page was not asked for within " << kLimitMs << " ms";
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(waitForFinished(first)) << "still running " << kLimitMs << " ms after the termination signal";
    EXPECT_EQ(first.exitCode(), 0);

    const QString logFile = logFileNow();
    const QStringList lines = linesOf(logFile, pid);
    ASSERT_TRUE(lines.contains(QStringLiteral("With proxy: :0/ui/index.html"))) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), QString("Quit requested by the system (signal %0).").arg(SIGTERM))
        << tail(logFile, 6).toStdString();
    EXPECT_TRUE(tail(logFile, 2).startsWith("Application closed at: ")) << tail(logFile, 6).toStdString();
}

// Runs the event loop until folder holds count files whose names start
// with prefix, at most kLimitMs.
bool waitForFiles(const QString& folder, const QString& prefix, int count)
{
    QFileSystemWatcher watcher({folder});
    const QDeadlineTimer deadline(kLimitMs);
    auto present = [&] { return QDir(folder).entryList({prefix + "*"}, QDir::Files).size() >= count; };
    while (!present() && !deadline.hasExpired()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(int(deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return present();
}

// Twenty starts at the same moment (each waits at a gate that opens once
// all are ready): exactly one runs. Each of the others wakes it, or, when it
// does not answer in time (it may still be building its window on a busy
// machine), ends with a line saying so; none goes on as a second instance.
TEST(startup_test, of_twenty_simultaneous_starts_exactly_one_runs)
{
    const int kStarts = 20;
    QTemporaryDir gateFolder;
    const QString gatePath = gateFolder.filePath("gate");
    QFile gate(gatePath);
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    ASSERT_EQ(::flock(gate.handle(), LOCK_EX), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CORVANE_PROBE_GATE", gatePath);

    std::vector<std::unique_ptr<QProcess>> starts;
    std::vector<qint64> pids(kStarts, 0);
    QEventLoop loop;
    int ended = 0;
    for (int i = 0; i < kStarts; ++i) {
        starts.push_back(std::make_unique<QProcess>());
        QProcess* start = starts.back().get();
        start->setProcessChannelMode(QProcess::ForwardedChannels);
        start->setProcessEnvironment(environment);
        QObject::connect(start, &QProcess::started, [start, &pids, i] { pids[size_t(i)] = start->processId(); });
        QObject::connect(start, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), [&] {
            if (++ended == kStarts - 1)
                loop.quit();
        });
        start->start(probeProgram(), QStringList());
    }
    EXPECT_TRUE(waitForFiles(gateFolder.path(), "gate.", kStarts));
    ::flock(gate.handle(), LOCK_UN);
    QTimer::singleShot(3 * kLimitMs, &loop, &QEventLoop::quit);
    if (ended < kStarts - 1)
        loop.exec();

    std::vector<QProcess*> running;
    const QString logFile = logFileNow();
    for (int i = 0; i < kStarts; ++i) {
        QProcess* start = starts[size_t(i)].get();
        if (start->state() != QProcess::NotRunning) {
            running.push_back(start);
            continue;
        }
        EXPECT_EQ(start->exitStatus(), QProcess::NormalExit);
        const QStringList lines = linesOf(logFile, pids[size_t(i)]);
        if (start->exitCode() == 0)
            EXPECT_THAT(lines, ElementsAre("Application already running. Waking up..."));
        else
            EXPECT_THAT(lines, ElementsAre(QStartsWith(" ERROR: Corvane is already starting or running")));
    }
    EXPECT_EQ(running.size(), 1u);
    EXPECT_TRUE(QFile::exists(
        SingleInstance::socketPathIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))));
    for (QProcess* start : running) {
        ::kill(pid_t(start->processId()), SIGTERM);
        EXPECT_TRUE(waitForFinished(*start));
    }
}

// A process that holds the instance lock but never answers (it hangs
// before it listens): a later start waits its 5 s and ends with a line that
// says so, instead of running as a second instance.
TEST(startup_test, a_start_that_gets_no_answer_from_the_lock_holder_ends_with_a_line)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QLockFile held(folder + "/corvane-instance.lock");
    ASSERT_TRUE(held.tryLock(0));
    QProcess later;
    const qint64 pid = runToItsEnd(later);
    ASSERT_EQ(later.state(), QProcess::NotRunning);
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 1);
    EXPECT_THAT(linesOf(logFileNow(), pid),
                ElementsAre(QStartsWith(" ERROR: Corvane is already starting or running, but it did not answer "
                                        "within 5 s.")));
}

// Offscreen there is no tray host: the window is the only way in. Its
// title, in the user's language, tells its own close (which quits) from the
// page's Close; it carries the application's icon, and closing it ends
// Corvane with the usual shut-down.
TEST(startup_test, without_a_tray_host_closing_the_window_quits_and_its_title_tells_the_closes_apart)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "a tray host is present";
    VantorLib::Common::getSettingsValue(QStringLiteral("language"));  // the application names of the store
    VantorLib::SettingsStore::instance().flush();
    QSettings().setValue(QStringLiteral("language"), QStringLiteral("ja"));
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(probeProgram(), QStringList("--close-window-when-shown"));
    ASSERT_TRUE(probe.waitForStarted(kLimitMs));
    const qint64 pid = probe.processId();
    const bool finished = waitForFinished(probe);
    QSettings().remove(QStringLiteral("language"));
    ASSERT_TRUE(finished) << "still running after its window was closed";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);

    const QString closes =
        VantorLib::Common::parseJSONFile(QStringLiteral(":/resources/tr/translations_ja.json")).value("app_title_notray");
    ASSERT_FALSE(closes.isEmpty());
    const QString shown = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(shown.startsWith("shown: ")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" \u2014 %1 | icon: 16x16 128x128\n").arg(closes))) << shown.toStdString();
    for (const char* english : {"closing", "quits", "start", "again", "reopen"})
        EXPECT_FALSE(shown.contains(QLatin1String(english))) << english;
    const QString logFile = logFileNow();
    ASSERT_FALSE(linesOf(logFile, pid).isEmpty());
    EXPECT_EQ(linesOf(logFile, pid).first(), "Application version: 3.0.0.1337");
    EXPECT_TRUE(tail(logFile, 2).startsWith("Application closed at: ")) << tail(logFile, 4).toStdString();
}

namespace {

// A tray program of the desktop's kind, which docks the icons of others.
void startTray(QProcess& tray, const QProcessEnvironment& environment)
{
    tray.setProcessEnvironment(environment);
    tray.setProcessChannelMode(QProcess::ForwardedChannels);
    tray.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--SetDockType", "true"});
}

// Corvane with its window open on an X server of the test's own, seen as
// another client of that server sees it, with its titles in English and
// past its first start (which opens a window of its own: a second opening
// while the first window's page loads replaces that window, and the close
// could meet the one going).
class CorvaneOnItsOwnX {
public:
    CorvaneOnItsOwnX() : screen(x.display())
    {
        auto texts = VantorLib::Common::parseJSONFile(QStringLiteral(":/resources/tr/translations_en.json"));
        name = VantorLib::Common::getText(texts, QStringLiteral("app_name"));
        withoutTray = name + QStringLiteral(" \u2014 ") + VantorLib::Common::getText(texts, QStringLiteral("app_title_notray"));
        VantorLib::Common::getSettingsValue(QStringLiteral("language"));  // the application names of the store
        VantorLib::SettingsStore::instance().flush();
        QSettings().setValue(QStringLiteral("language"), QStringLiteral("en"));
        QSettings().setValue(QStringLiteral("secondtimeuse"), QStringLiteral("1"));
    }
    ~CorvaneOnItsOwnX()
    {
        QSettings().remove(QStringLiteral("language"));
        QSettings().remove(QStringLiteral("secondtimeuse"));
        QFile::remove(SingleInstance::socketPathIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)));
    }

    bool ready() const { return !x.display().isEmpty() && screen.connected() && !name.isEmpty(); }

    bool start(const QProcessEnvironment& extra = QProcessEnvironment())
    {
        QProcessEnvironment environment = x.environment();
        environment.insert(extra);
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::ForwardedChannels);
        probe.start(probeProgram(), QStringList("--open-window"));
        pid = probe.waitForStarted(kLimitMs) ? probe.processId() : 0;
        return pid != 0;
    }

    bool shownTitled(const QString& title) const
    {
        const std::vector<XWindows::Window> shown = screen.shownWindowsOf(pid);
        return shown.size() == 1 && screen.title(shown.front()) == title;
    }

    bool waitUntilShownTitled(const QString& title, bool docked = false)
    {
        return screen.waitUntil([&] { return shownTitled(title) && (!docked || screen.dockedElsewhere(pid)); });
    }

    std::string titles() const
    {
        QStringList shown;
        for (XWindows::Window window : screen.shownWindowsOf(pid))
            shown << screen.title(window);
        return shown.join(QStringLiteral(" | ")).toStdString() + ", docked: " +
               (screen.dockedElsewhere(pid) ? "yes" : "no");
    }

    // Closes the window as a window manager sends its ×; where Corvane runs
    // on in the tray (an X tray, where its icon is docked, unless told
    // otherwise), a later start is answered by it, and SIGTERM ends it.
    // Either way it ends with status 0.
    void closeWindow(bool runsOnInTheTray, bool inAnXTray = true)
    {
        const std::vector<XWindows::Window> shown = screen.shownWindowsOf(pid);
        ASSERT_EQ(shown.size(), 1u) << titles();
        ASSERT_TRUE(screen.close(shown.front()));
        if (runsOnInTheTray) {
            EXPECT_TRUE(screen.waitUntil([&] { return screen.shownWindowsOf(pid).empty(); })) << titles();
            QProcess later;
            later.setProcessEnvironment(x.environment());
            runToItsEnd(later);
            EXPECT_EQ(later.exitCode(), 0);
            EXPECT_EQ(probe.state(), QProcess::Running);
            EXPECT_EQ(screen.dockedElsewhere(pid), inAnXTray);
            ::kill(pid_t(pid), SIGTERM);
        }
        EXPECT_TRUE(waitForFinished(probe));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
    }

    // How many of its log lines say that a tray came, and that it went.
    std::pair<int, int> trayLines() const
    {
        const QStringList lines = linesOf(logFileNow(), pid);
        return {lines.filter(QStringLiteral("A tray came to the desktop")).size(),
                lines.filter(QStringLiteral("The desktop's tray went away")).size()};
    }

    // Whether its log says that it started on a desktop that shows no tray icons.
    bool startedWithoutTray() const
    {
        return !linesOf(logFileNow(), pid).filter(QStringLiteral("This desktop shows no tray icons")).isEmpty();
    }

    OwnXServer x;
    XWindows screen;
    QProcess probe;
    qint64 pid = 0;
    QString name;
    QString withoutTray;
};

// A tray program, ended when the test is.
class Tray {
public:
    ~Tray() { stop(); }

    bool start(XWindows& screen, const QProcessEnvironment& environment)
    {
        startTray(_program, environment);
        return screen.waitUntil([&] { return screen.trayRuns(); });
    }

    bool stop(XWindows* screen = nullptr)
    {
        _program.terminate();
        _program.waitForFinished(kLimitMs);
        return !screen || screen->waitUntil([&] { return !screen->trayRuns(); });
    }

private:
    QProcess _program;
};

// A tray of the notification-item kind, with no X tray: a session bus of
// the test's own with a StatusNotifierWatcher on it that has a host. Ended
// when the test is.
class NotificationItemTray {
public:
    ~NotificationItemTray()
    {
        for (QProcess* program : {&_watcher, &_bus}) {
            program->terminate();
            program->waitForFinished(kLimitMs);
        }
    }

    bool start()
    {
        _bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1",
                                                   "--address=unix:path=" + _folder.filePath("bus")});
        const QString address = firstLineOf(_bus);
        if (address.isEmpty())
            return false;
        _environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        _watcher.setProcessEnvironment(_environment);
        _watcher.start(QCoreApplication::applicationDirPath() + QStringLiteral("/status_notifier_watcher"), QStringList());
        return firstLineOf(_watcher) == QStringLiteral("ready");
    }

    // What a program needs to use this session bus.
    QProcessEnvironment environment() const { return _environment; }

private:
    static QString firstLineOf(QProcess& program)
    {
        QDeadlineTimer deadline(kLimitMs);
        while (!program.canReadLine())
            if (!program.waitForReadyRead(int(deadline.remainingTime())))
                return QString();
        return QString::fromUtf8(program.readLine()).trimmed();
    }

    QTemporaryDir _folder;
    QProcess _bus;
    QProcess _watcher;
    QProcessEnvironment _environment;
};

// What the desktop's tray does while Corvane's window is on screen.
enum class TrayWhileShown { NeverComes, Comes, ComesAndGoes };

}  // namespace

// At a login the panel that holds the tray may start after Corvane. A tray
// that comes makes Corvane what it is with a tray from the start: its
// window's title is the name alone and its close (×, as a window manager
// sends it) leaves Corvane running in the tray, where its icon is; a tray
// that goes makes it what it is without one. The window stays on screen.
TEST(startup_test, a_tray_that_comes_or_goes_while_the_window_is_shown_decides_what_its_close_does)
{
    for (TrayWhileShown tray : {TrayWhileShown::NeverComes, TrayWhileShown::Comes, TrayWhileShown::ComesAndGoes}) {
        SCOPED_TRACE(int(tray));
        CorvaneOnItsOwnX corvane;
        ASSERT_TRUE(corvane.ready()) << "Xvfb did not start";
        ASSERT_TRUE(corvane.start());
        EXPECT_TRUE(corvane.waitUntilShownTitled(corvane.withoutTray)) << corvane.titles();

        Tray trayProgram;
        if (tray != TrayWhileShown::NeverComes) {
            trayProgram.start(corvane.screen, corvane.x.environment());
            EXPECT_TRUE(corvane.waitUntilShownTitled(corvane.name, true)) << corvane.titles();
        }
        if (tray == TrayWhileShown::ComesAndGoes) {
            trayProgram.stop();
            EXPECT_TRUE(corvane.waitUntilShownTitled(corvane.withoutTray)) << corvane.titles();
        }
        corvane.closeWindow(tray == TrayWhileShown::Comes);
        const std::pair<int, int> cameAndWent = {tray == TrayWhileShown::NeverComes ? 0 : 1,
                                                 tray == TrayWhileShown::ComesAndGoes ? 1 : 0};
        EXPECT_EQ(corvane.trayLines(), cameAndWent);
    }
}

// At a login the panel and Corvane start together: the tray may come or go
// at any moment of Corvane's start. The start is held at a tray call
// (tests/app/application/probe/tray_hold.cpp) while the tray changes, and
// what the user then meets follows the tray the desktop has: the title, what
// the close does, the icon in the tray and the log's lines.
TEST(startup_test, a_tray_that_comes_or_goes_during_the_start_is_the_tray_corvane_follows)
{
    struct Row {
        const char* tray;
        bool there;             // when Corvane starts
        const char* heldAt;     // the tray call at which the start waits while the tray changes
        bool anotherComesLater; // once the window is shown
        bool closeLeavesItInTheTray;
        bool startsWithoutTray;           // as its log says
        std::pair<int, int> cameAndWent;  // lines of the log
    };
    const Row rows[] = {
        {"comes right after the first question", false, "after-first-question", false, true, true, {1, 0}},
        {"goes right after the first question", true, "after-first-question", false, false, true, {0, 0}},
        {"goes right after the first question, another comes later", true, "after-first-question", true, true, true,
         {1, 0}},
        {"goes right before the icon is shown", true, "before-icon", false, false, false, {0, 1}},
        {"goes right before the icon, another comes later", true, "before-icon", true, true, false, {1, 1}},
        {"there all along", true, nullptr, false, true, false, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tray);
        CorvaneOnItsOwnX corvane;
        ASSERT_TRUE(corvane.ready()) << "Xvfb did not start";
        Tray tray;
        if (row.there) {
            ASSERT_TRUE(tray.start(corvane.screen, corvane.x.environment()));
        }
        QTemporaryDir holdFolder;
        QLocalServer hold;
        QProcessEnvironment held;
        if (row.heldAt) {
            ASSERT_TRUE(hold.listen(holdFolder.filePath("hold")));
            held.insert("CORVANE_PROBE_TRAY_HOLD", row.heldAt);
            held.insert("CORVANE_PROBE_TRAY_HOLD_SOCKET", hold.fullServerName());
        }
        ASSERT_TRUE(corvane.start(held));
        if (row.heldAt) {
            ASSERT_TRUE(hold.waitForNewConnection(kLimitMs));
            QLocalSocket* start = hold.nextPendingConnection();
            ASSERT_TRUE(start->waitForReadyRead(kLimitMs));
            EXPECT_EQ(start->readAll(), QByteArray(row.heldAt));
            const bool changed =
                row.there ? tray.stop(&corvane.screen) : tray.start(corvane.screen, corvane.x.environment());
            ASSERT_TRUE(changed);
            start->write("go");
            EXPECT_TRUE(start->waitForBytesWritten(kLimitMs));
        }
        Tray later;
        if (row.anotherComesLater) {
            EXPECT_TRUE(corvane.waitUntilShownTitled(corvane.withoutTray)) << corvane.titles();
            ASSERT_TRUE(later.start(corvane.screen, corvane.x.environment()));
        }
        if (row.closeLeavesItInTheTray)
            EXPECT_TRUE(corvane.waitUntilShownTitled(corvane.name, true)) << corvane.titles();
        else
            EXPECT_TRUE(corvane.waitUntilShownTitled(corvane.withoutTray)) << corvane.titles();
        corvane.closeWindow(row.closeLeavesItInTheTray);
        EXPECT_EQ(corvane.startedWithoutTray(), row.startsWithoutTray);
        EXPECT_EQ(corvane.trayLines(), row.cameAndWent);
    }
}

// A desktop whose tray is of the notification-item kind (on the session
// bus) may have no X tray at all: Qt shows the icon in that tray, and
// Corvane is what it is with a tray.
TEST(startup_test, a_notification_item_tray_without_an_x_tray_is_the_desktops_tray)
{
    CorvaneOnItsOwnX corvane;
    ASSERT_TRUE(corvane.ready()) << "Xvfb did not start";
    NotificationItemTray tray;
    ASSERT_TRUE(tray.start()) << "the session bus or its watcher did not start";
    ASSERT_TRUE(corvane.start(tray.environment()));
    EXPECT_TRUE(corvane.waitUntilShownTitled(corvane.name)) << corvane.titles();
    corvane.closeWindow(true, false);
    EXPECT_FALSE(corvane.startedWithoutTray());
    EXPECT_EQ(corvane.trayLines(), std::make_pair(0, 0));
}

// A running instance that crashed leaves its lock and socket behind: the
// next start takes over instead of waiting for an answer that never comes.
TEST(startup_test, instance_that_crashed_does_not_block_the_next_start)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QProcess crashed;
    crashed.setProcessChannelMode(QProcess::ForwardedChannels);
    crashed.start(probeProgram(), QStringList());
    ASSERT_TRUE(crashed.waitForStarted(kLimitMs));
    ASSERT_TRUE(waitForFile(SingleInstance::socketPathIn(folder)));
    crashed.kill();
    ASSERT_TRUE(waitForFinished(crashed));
    ASSERT_TRUE(QFile::exists(SingleInstance::socketPathIn(folder)));

    SingleInstance next;
    EXPECT_TRUE(next.isPrimary());
}
