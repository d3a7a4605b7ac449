/*
 * Checks the waiting helpers of Common and the helpers tested beside them. These cover delay on
 * threads with and without an event loop, the pause before a device not seen before, the autostart
 * desktop entry with its quoted Exec line, and the version texts of Versions. Durations are
 * measured through timed and bounded from both sides, with wide upper margins so a slow machine
 * still passes.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTimer>
#include <gmock/gmock.h>
#include <thread>

#include "AutostartEntry.h"
#include "Common.h"
#include "SettingsStore.h"
#include "Versions.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/TestHome.h"

using VantorLib::AutostartEntry;
using VantorLib::Common;

namespace {

// Runs work and returns the milliseconds it took.
qint64 timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.elapsed();
}

}  // namespace

// delay returns true at once for zero and negative waits. For 150 ms it must also run the 20 ms
// single-shot timer, which shows that events are handled while it waits.
TEST(waits_test, delay_waits_and_keeps_events_running)
{
    EXPECT_LT(timed([] { EXPECT_TRUE(Common::delay(0)); }), 500);
    EXPECT_LT(timed([] { EXPECT_TRUE(Common::delay(-5)); }), 500);

    QElapsedTimer clock;
    clock.start();
    qint64 ranAt = -1;
    QTimer::singleShot(20, [&] { ranAt = clock.elapsed(); });
    EXPECT_TRUE(Common::delay(150));
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_GE(ranAt, 0);
    EXPECT_LT(ranAt, 150);
}

// No Qt event loop runs on a plain std::thread, yet delay must still wait at least its 120 ms
// there.
TEST(waits_test, delay_works_on_a_thread_without_an_event_loop)
{
    qint64 waited = -1;
    std::thread worker([&] { waited = timed([] { Common::delay(120); }); });
    worker.join();
    EXPECT_GE(waited, 120);
    EXPECT_LT(waited, 5000);
}

// A serial with a settings entry under its decimal text, 3735928559, is not waited for. Any other
// serial waits delaynew milliseconds, where text that is not a number counts as 0. With no
// delaynew entry, the wait is at least 2 s.
TEST(waits_test, new_devices_are_waited_for)
{
    const QString known = QStringLiteral("3735928559");
    Common::setSettingsValue(known, QStringLiteral("5;2024-03-05T10:00:00Z"));
    EXPECT_LT(timed([] { EXPECT_TRUE(Common::waitIfNewDevice(3735928559u)); }), 1000);

    const std::pair<const char*, int> delays[] = {{"0", 0}, {"soon", 0}, {"300", 300}};
    for (const auto& d : delays) {
        Common::setSettingsValue(QStringLiteral("delaynew"), QString::fromLatin1(d.first));
        const qint64 waited = timed([] { EXPECT_TRUE(Common::waitIfNewDevice(42)); });
        EXPECT_GE(waited, d.second) << d.first;
        EXPECT_LT(waited, d.second + 1000) << d.first;
    }
    // Writes the store's pending values out first, so QSettings removes a key that a later flush
    // cannot put back.
    VantorLib::SettingsStore::instance().flush();
    QSettings().remove(QStringLiteral("delaynew"));
    EXPECT_GE(timed([] { Common::waitIfNewDevice(42); }), 2000);  // the built-in default
    QSettings().remove(known);
}

// The name argument is ignored. Enabling twice and disabling twice must each succeed without any
// log message, and disabling removes the file.
TEST(waits_test, login_item_is_an_autostart_entry)
{
    const QString path = AutostartEntry::filePath();
    ASSERT_EQ(path, TestHome::root() + QStringLiteral("/config/autostart/KelvoCorvane.desktop"));
    LogCapture log;

    Common::setApplicationAutostart(QStringLiteral("ignored"), true);
    Common::setApplicationAutostart(QStringLiteral("ignored"), true);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + QCoreApplication::applicationFilePath() + "\"\n"));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=corvane\n")));

    Common::setApplicationAutostart(QString(), false);
    EXPECT_FALSE(QFile::exists(path));
    Common::setApplicationAutostart(QString(), false);
    EXPECT_TRUE(log.messages().isEmpty());
}

// The path is wrapped in double quotes. Each of " $ ` gets two backslashes before it, a backslash
// becomes four, and % is doubled.
TEST(waits_test, exec_lines_are_quoted)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/corvane", "\"/usr/bin/corvane\""},
        {"/opt/my app/corvane", "\"/opt/my app/corvane\""},
        {"/x/a\"b$c`d\\e", "\"/x/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\""},
        {"/x/100%", "\"/x/100%%\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AutostartEntry::execLine(QString::fromLatin1(c.first)).toStdString(), c.second) << c.first;
}

// A version without a patch number is written with two numbers, and a suffix follows a hyphen. A
// default version gives an empty text, and a major 0 with the rest undefined gives only the
// suffix.
TEST(versions_test, version_texts)
{
    const std::size_t none = kelvo::version::undefined();
    const std::pair<kelvo::version, const char*> cases[] = {
        {kelvo::version(), ""},
        {kelvo::version(0, none, none, "beta"), "beta"},
        {kelvo::version(7, 4), "7.4"},
        {kelvo::version(2, 10, 3), "2.10.3"},
        {kelvo::version(1, 2, 3, "rc1"), "1.2.3-rc1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VantorLib::Versions::versionText(c.first).toStdString(), c.second) << c.second;
    // The device library parses its "7.4" with a patch number of 0.
    EXPECT_EQ(VantorLib::Versions::libkelvo2(), QStringLiteral("7.4.0"));
}

// deviceVersionText needs all three numbers defined, else it gives an empty text, and it drops any
// suffix.
TEST(versions_test, device_versions_never_show_an_undefined_number)
{
    const std::size_t none = kelvo::version::undefined();
    const std::pair<kelvo::version, const char*> cases[] = {
        {kelvo::version(2, 10, 3), "2.10.3"},
        {kelvo::version(1, 0, 0, "rc1"), "1.0.0"},
        {kelvo::version(), ""},
        {kelvo::version(7, 4), ""},
        {kelvo::version(none, 1, 2), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VantorLib::Versions::deviceVersionText(c.first).toStdString(), c.second) << c.second;
}
