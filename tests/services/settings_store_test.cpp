#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <functional>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Runs the event loop until done() is true, looking again at each change of
// folder, at most kLimitMs. True when done() was true once.
bool waitInFolder(const QString& folder, const std::function<bool()>& done)
{
    QDir().mkpath(folder);
    QFileSystemWatcher watcher({folder});
    const QDeadlineTimer deadline(kLimitMs);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(int(deadline.remainingTime()), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Runs the event loop until the file holds line, at most kLimitMs.
bool waitForLine(const QString& fileName, const QString& line)
{
    return waitInFolder(QFileInfo(fileName).absolutePath(), [&] { return linesOf(fileName).contains(line); });
}

// The temporary copies of the store's writer beside fileName (without their
// lock files).
QStringList copiesBeside(const QString& fileName)
{
    const QFileInfo store(fileName);
    return store.absoluteDir()
        .entryList({store.fileName() + QStringLiteral(".writing-*")}, QDir::Files | QDir::Hidden)
        .filter(QRegularExpression(QStringLiteral("\\.writing-[A-Za-z0-9]{6}$")));
}

// The other process of these tests, on the store fileName: "hold" or "write"
// (see settings_writer.cpp). True once it has said that it does so.
bool startWriter(QProcess& writer, const QString& fileName, const QString& mode)
{
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/settings_writer"), {fileName, mode});
    const QDeadlineTimer deadline(kLimitMs);
    while (!writer.canReadLine() && writer.waitForReadyRead(int(deadline.remainingTime()))) {
    }
    return writer.canReadLine();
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
// (two when it straddles the store's write time on a slow machine), and
// the folder is forced to disk after the file, so that the file's new name
// is there after a power cut.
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
    store.flush();  // waits for the write under way to end (it has nothing left to write itself)

    const QString folder = QFileInfo(store.fileName()).absolutePath();
    QStringList syncedOnThisThread;
    QStringList synced;
    for (const DiskSyncs::Call& call : syncs.calls()) {
        if (call.thread == DiskSyncs::currentThread())
            syncedOnThisThread << call.file;
        if (!call.file.endsWith(QLatin1String(".lock")))
            synced << (call.file == folder ? QStringLiteral("folder") : QStringLiteral("file"));
    }
    EXPECT_THAT(syncedOnThisThread, IsEmpty());
    const QString oneWrite = QStringLiteral("file folder");
    EXPECT_THAT(synced.join(QLatin1Char(' ')), testing::AnyOf(oneWrite, oneWrite + QLatin1Char(' ') + oneWrite));

    store.flush();
    QSettings().remove(key);
}

// The application sets its version, proxy and language at every start:
// making a store and setting values forces nothing to disk on the calling
// thread, and a value the store already holds (in its file or set before)
// is not written again; a value it does not hold is, once per flush.
TEST(settings_store_test, a_value_the_store_holds_already_is_not_written_again)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("store.conf"));
    {
        QSettings file(fileName, QSettings::NativeFormat);
        file.setValue(QStringLiteral("language"), QStringLiteral("fi"));
    }
    DiskSyncs syncs;
    const QStringList written = [&] {
        SettingsStore store(fileName);
        EXPECT_FALSE(store.setValue(QStringLiteral("language"), QStringLiteral("fi")));
        EXPECT_FALSE(store.setValue(QStringLiteral("proxyname"), QString()));
        EXPECT_TRUE(store.setValue(QStringLiteral("proxytype"), QStringLiteral("2")));
        EXPECT_FALSE(store.setValue(QStringLiteral("proxytype"), QStringLiteral("2")));
        for (const DiskSyncs::Call& call : syncs.calls())
            EXPECT_NE(call.thread, DiskSyncs::currentThread()) << call.file.toStdString();
        EXPECT_TRUE(store.flush());
        EXPECT_FALSE(store.setValue(QStringLiteral("proxytype"), QStringLiteral("2")));
        EXPECT_TRUE(store.setValue(QStringLiteral("language"), QStringLiteral("de")));
        EXPECT_TRUE(store.setValue(QStringLiteral("language"), QStringLiteral("fi")));
        EXPECT_TRUE(store.flush());
        EXPECT_FALSE(store.setValue(QStringLiteral("language"), QStringLiteral("fi")));
        QStringList files;
        for (const DiskSyncs::Call& call : syncs.calls())
            files << QFileInfo(call.file).fileName();
        return files;
    }();
    // Each write forces the folder to disk after its rename.
    EXPECT_EQ(written.count(QFileInfo(dir.path()).fileName()), 2) << written.join(QLatin1Char(' ')).toStdString();
    EXPECT_THAT(linesOf(fileName), Contains(QStringLiteral("proxytype=2")));
    EXPECT_THAT(linesOf(fileName), Contains(QStringLiteral("language=fi")));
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
    EXPECT_THAT(log.messages().first().toStdString(),
                testing::StartsWith(QStringLiteral("Could not save the settings to %1: its folder %2 could not be made: ")
                                        .arg(fileName, blocker)
                                        .toStdString()));

    ASSERT_TRUE(QFile::remove(blocker));
    EXPECT_TRUE(store.flush());
    EXPECT_THAT(linesOf(fileName), Contains(QStringLiteral("language=fi")));
}

// A lock of the file that another process holds (a QSettings writing the
// store, another start) is named with that process, and the write after it
// has let go saves the values.
TEST(settings_store_test, a_lock_that_another_process_holds_is_named_with_its_process)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("store.conf"));
    QProcess holder;
    ASSERT_TRUE(startWriter(holder, fileName, QStringLiteral("hold")));
    LogCapture log;
    ASSERT_TRUE(log.connected());

    SettingsStore store(fileName);
    store.setWriteDelay(kHeld);
    store.setLockWait(std::chrono::milliseconds(0));
    store.setValue(QStringLiteral("language"), QStringLiteral("fi"));
    EXPECT_FALSE(store.flush());
    EXPECT_THAT(log.messages(),
                testing::ElementsAre(QStringLiteral("Could not save the settings to %1: its lock file %1.lock is held "
                                                    "by another process (pid %2, settings_writer); the values set "
                                                    "stay in use and are saved again later")
                                         .arg(fileName)
                                         .arg(holder.processId())));

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(kLimitMs));
    EXPECT_TRUE(store.flush());
    EXPECT_THAT(linesOf(fileName), Contains(QStringLiteral("language=fi")));
}

// The last write of the process says, once, which values it loses and why,
// also when the writes before it failed and were logged already.
TEST(settings_store_test, a_failed_last_write_names_the_values_it_loses)
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    ASSERT_TRUE(QFile(blocker).open(QIODevice::WriteOnly));
    const QString fileName = blocker + QStringLiteral("/store.conf");
    SettingsStore store(fileName);
    store.setWriteDelay(kHeld);
    store.setValue(QStringLiteral("proxytype"), QStringLiteral("2"));
    store.setValue(QStringLiteral("language"), QStringLiteral("fi"));
    EXPECT_FALSE(store.flush());
    LogCapture log;
    ASSERT_TRUE(log.connected());

    EXPECT_FALSE(store.flushAtExit());
    EXPECT_FALSE(store.flush());
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_THAT(log.messages().first().toStdString(),
                testing::MatchesRegex(QStringLiteral("Could not save the settings to %1 at exit: its folder .* could "
                                                     "not be made: .*; the values of language, proxytype are lost")
                                          .arg(QRegularExpression::escape(fileName))
                                          .toStdString()));
}

// The copies (and their lock files) that a writer ended during its write
// left beside the store go when a store of the file is made; every other
// file stays: other names, the store's own, a link, a folder, and a copy of
// another user.
TEST(settings_store_test, a_crashed_writers_copies_go_at_start_and_nothing_else_does)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("store.conf"));
    const QStringList leftovers{"store.conf.writing-KTEMsd", "store.conf.writing-BFhvKi",
                                "store.conf.writing-BFhvKi.lock"};
    const QStringList others{"store.conf",
                             "store.conf.lock.other",
                             "store.conf.backup",
                             "store.conf.writing-short",
                             "store.conf.writing-KTEMsd.bak",
                             "other.conf.writing-KTEMsd",
                             "store.conf.writing-Ab_1.x"};
    for (const QString& name : leftovers + others) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nlanguage=fi\n");
    }
    QTemporaryDir elsewhere;
    const QString linked = elsewhere.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QFile(linked).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(linked, dir.filePath(QStringLiteral("store.conf.writing-LnK456"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("store.conf.writing-DiR789")));
    QStringList kept = others + QStringList{"store.conf.writing-LnK456", "store.conf.writing-DiR789"};
    const QString foreign = dir.filePath(QStringLiteral("store.conf.writing-NoBody"));
    if (::geteuid() == 0) {
        ASSERT_TRUE(QFile(foreign).open(QIODevice::WriteOnly));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        kept << QFileInfo(foreign).fileName();
    }

    { SettingsStore store(fileName); }

    kept.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                         QDir::Name),
              kept);
    EXPECT_TRUE(QFile::exists(linked));
}

// A writer killed again and again in the middle of its writes: each kill
// leaves at most its one copy, because each start removes what the last
// one left, and the store file always holds one whole write.
TEST(settings_store_test, writers_killed_during_their_writes_leave_at_most_one_copy_until_the_next_start)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("store.conf"));
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        ASSERT_TRUE(startWriter(writer, fileName, QStringLiteral("write")));
        // A write under way, after at least one whole write.
        ASSERT_TRUE(
            waitInFolder(dir.path(), [&] { return QFile::exists(fileName) && !copiesBeside(fileName).isEmpty(); }));
        ::kill(pid_t(writer.processId()), SIGKILL);
        ASSERT_TRUE(writer.waitForFinished(kLimitMs));
        EXPECT_LE(copiesBeside(fileName).size(), 1) << copiesBeside(fileName).join(' ').toStdString();
    }

    SettingsStore next(fileName);
    EXPECT_THAT(copiesBeside(fileName), IsEmpty());
    EXPECT_FALSE(next.value(QStringLiteral("count")).isEmpty());
}
