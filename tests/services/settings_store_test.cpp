#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "Common.h"
#include "DiskSyncs.h"
#include "SettingsStore.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/hang_limit.hpp"

using testing::Contains;
using testing::IsEmpty;
using VantorLib::Common;
using VantorLib::SettingsStore;

namespace {

const int kLimitMs = test_limits::kHangLimitMs;
// Keeps a store's values pending until it is flushed or goes.
const std::chrono::hours kHeld(1);

QStringList linesOf(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// Runs the event loop until the file holds line, at most kLimitMs.
bool waitForLine(const QString& fileName, const QString& line)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    QDir().mkpath(folder);
    QFileSystemWatcher watcher({folder});
    const QDeadlineTimer deadline(kLimitMs);
    while (!linesOf(fileName).contains(line) && !deadline.hasExpired()) {
        QEventLoop loop;
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(int(deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return linesOf(fileName).contains(line);
}

mode_t modeOf(const QString& fileName)
{
    struct stat info {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

}  // namespace

// Each value set is read back at once, through the settings services as the
// application reads it, while neither the writes nor the reads force
// anything to disk on this thread; the burst reaches the file in one write
// (two when it straddles the store's write time on a slow machine).
TEST(settings_store_test, a_burst_of_values_is_read_at_once_and_written_off_the_calling_thread)
{
    const QString key = QStringLiteral("nwreqtimer");
    const int burst = 40;
    Common::getSettingsValue(key);  // the application names of the store
    SettingsStore& store = SettingsStore::instance();
    ASSERT_TRUE(store.flush());
    const quint64 revision = Common::settingsRevision();

    DiskSyncs syncs;
    for (int i = 1; i <= burst; ++i) {
        Common::setSettingsValue(key, QString::number(i));
        ASSERT_EQ(Common::getSettingsValue(key), QString::number(i));
        ASSERT_TRUE(Common::hasStoredSetting(key));
    }
    EXPECT_EQ(Common::settingsRevision(), revision + burst);
    ASSERT_TRUE(waitForLine(store.fileName(), QStringLiteral("%1=%2").arg(key).arg(burst)));

    QStringList syncedOnThisThread;
    int fileWrites = 0;
    for (const DiskSyncs::Call& call : syncs.calls()) {
        if (call.thread == DiskSyncs::currentThread())
            syncedOnThisThread << call.file;
        fileWrites += call.file.endsWith(QLatin1String(".lock")) ? 0 : 1;
    }
    EXPECT_THAT(syncedOnThisThread, IsEmpty());
    EXPECT_GE(fileWrites, 1);
    EXPECT_LE(fileWrites, 2);

    store.flush();
    QSettings().remove(key);
}

// The store's file gets what was set even when the store goes before its
// write time: the application's shut-down takes this path.
TEST(settings_store_test, values_set_just_before_the_store_goes_are_in_the_file)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("store.conf"));
    {
        SettingsStore store(fileName);
        store.setWriteDelay(kHeld);
        store.setValue(QStringLiteral("language"), QStringLiteral("fi"));
        store.setValue(QStringLiteral("proxytype"), QStringLiteral("2"));
    }
    EXPECT_THAT(linesOf(fileName), Contains(QStringLiteral("language=fi")));
    EXPECT_THAT(linesOf(fileName), Contains(QStringLiteral("proxytype=2")));
}

// A file another writer made readable to others becomes the owner's alone at
// the store's next write, which keeps the values the other writer put there
// meanwhile and leaves no temporary or lock file behind.
TEST(settings_store_test, the_file_becomes_owner_only_and_keeps_what_another_writer_put_there)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("store.conf"));
    QSettings(fileName, QSettings::NativeFormat).setValue(QStringLiteral("proxyname"), QStringLiteral("before"));
    ASSERT_TRUE(QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    SettingsStore store(fileName);
    store.setWriteDelay(kHeld);
    store.setValue(QStringLiteral("proxyport"), QStringLiteral("8080"));
    QSettings(fileName, QSettings::NativeFormat).setValue(QStringLiteral("proxytype"), QStringLiteral("2"));
    ASSERT_TRUE(store.flush());

    const QStringList lines = linesOf(fileName);
    for (const char* line : {"proxyname=before", "proxytype=2", "proxyport=8080"})
        EXPECT_THAT(lines, Contains(QString::fromLatin1(line)));
    EXPECT_EQ(modeOf(fileName), 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("store.conf")});
}

// A file that cannot be written: the values stay in use, one log line says
// so however often the write fails, and the next write once it can be made
// saves them.
TEST(settings_store_test, a_file_that_cannot_be_written_keeps_the_values_and_says_so_once)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(QFile(blocker).open(QIODevice::WriteOnly));  // a file where the store's folder should be
    const QString fileName = blocker + QStringLiteral("/store.conf");
    LogCapture log;
    ASSERT_TRUE(log.connected());

    SettingsStore store(fileName);
    store.setWriteDelay(kHeld);
    store.setValue(QStringLiteral("language"), QStringLiteral("fi"));
    EXPECT_FALSE(store.flush());
    EXPECT_FALSE(store.flush());
    EXPECT_EQ(store.value(QStringLiteral("language")), QStringLiteral("fi"));
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith(QStringLiteral("Could not save the settings to ") + fileName))
        << log.messages().first().toStdString();

    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_TRUE(store.flush());
    EXPECT_THAT(linesOf(fileName), Contains(QStringLiteral("language=fi")));
}
