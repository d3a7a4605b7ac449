// Backup export: a small device tree backed up by each kind of item (file,
// folder, user placeholder, dated folders and exercise files between two
// dates), the answers of refused and failed items, names that cannot be
// local names, a network link that refuses to list files, and the pause
// that lets no queued request run inside a backup.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "Common.h"
#include "services/worker/operation_fixture.h"
#include "services/worker/session_holder.h"
#include "services/worker/worker_answers.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using VantorLib::Common;
using VantorLib::TCEntryItem;

namespace {

// SIGNAL() text for answerOf's spy. The backup answer carries the record, the backup folder (empty
// when refused) and the flags at index 2.
#define BACKUP_DONE SIGNAL(SIGNAL_backupDone(VantorLib::TCData,QString,VantorLib::CPStateFlags))
// The restore answer has only the record and the flags, so the flags sit at index 1, as the queued
// restore test reads them.
#define REVERT_DONE SIGNAL(SIGNAL_backupRevertDone(VantorLib::TCData,VantorLib::CPStateFlags))

// What one backup answered with: the folder from index 1 and the flags as a plain number, so they
// can be compared with the hex values in the tables.
struct Answer {
    QString dir;
    unsigned flags;
};

// Device files, each holding its own path.
const char* const kDeviceFiles[] = {
    "/U/UDB.BPB",
    "/U/0/USERID.BPB",
    "/U/1/USERID.BPB",
    "/U/0/S/PREFS.BPB",
    "/U/0/20150131/ACT/A.BPB",
    "/U/0/20150131/E/101010/00/ID.BPB",
    "/U/0/20150131/E/101010/00/SAMPLES.GZB",
    "/U/0/20150201/ACT/B.BPB",
    "/U/0/20150201/E/111111/00/ID.BPB",
    "/U/0/20150201/E/111111/01/OTHER.BPB",
    "/U/0/20150201/E/NOTIME/00/ID.BPB",
    "/U/0/20150305/E/120000/00/ID.BPB",
    "/U/0/NOTADAY/ACT/X.BPB",
    "/U/1/20150202/E/130000/00/ID.BPB",
};

// Relative paths in the sorted order backedUpFiles returns. The cases use mid(1) to drop the
// 20150131 entry when the start date is 2015-02-01. NOTIME and OTHER.BPB are absent because the
// placeholder pattern must not select them.
const QStringList kAllExercises = {"U/0/20150131/E/101010/00/ID.BPB", "U/0/20150201/E/111111/00/ID.BPB",
                                   "U/0/20150305/E/120000/00/ID.BPB", "U/1/20150202/E/130000/00/ID.BPB"};

class worker_backup_test : public OperationFixture {
protected:
    // Each device file's content is its own path, so backedUpFiles can check every copy against
    // the fake link. startWorker must come before setBackupPause because the worker is created
    // there.
    worker_backup_test()
    {
        // Clears the device folder left by an earlier run, so its files are not counted as this
        // test's copies.
        QDir(backupDir).removeRecursively();
        for (const char* path : kDeviceFiles)
            link.add_file(path, path);
        // An empty device folder, for the tests that check empty folders survive a backup and its
        // restore.
        link.add_directory("/U/0/S/EMPTY");
        startWorker();
        // With no pause, the direct slot calls return without waiting; only the queued restore
        // test sets a nonzero pause.
        worker->setBackupPause(0);
    }

    ~worker_backup_test() override { QDir(backupDir).removeRecursively(); }

    // Calls the slot directly on the test's thread. Empty from/to strings set no date bound, so
    // dated items then select every day.
    Answer backup(const QString& list, const QString& from = QString(), const QString& to = QString())
    {
        const QVariantList answer =
            answerOf(BACKUP_DONE, [&] { worker->SLOT_doBackup(request, list, from, to); });
        // The answer must echo the request's record, which differs from the worker's own.
        EXPECT_EQ(answer.value(0).value<VantorLib::TCData>().model(), request.model());
        return {answer.value(1).toString(), unsigned(int(flagsAt(answer, 2)))};
    }

    // The files below the backup folder, relative to it and sorted; each
    // must hold what the device file holds.
    QStringList backedUpFiles() const
    {
        QStringList files;
        // Files only, hidden ones included, recursing into sub-folders. Empty folders are never
        // listed here, so tests check them with QFileInfo instead.
        QDirIterator it(backupDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // next() moves to the entry and returns its path; filePath() below then names the same
            // entry.
            const QString relative = QDir(backupDir).relativeFilePath(it.next());
            QFile file(it.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll().toStdString(), link.file("/" + relative.toStdString())) << relative.toStdString();
            files << relative;
        }
        // Sorted because the order of the directory walk depends on the file system.
        files.sort();
        return files;
    }

    // The worker's device folder under the backup root; other tests remove its name from listings
    // of the root to see what else changed.
    const QString backupDir = Common::getBackupDataPath() + QStringLiteral("/12AB34CD");
};

}  // namespace

// The cases share one fixture. Each backup replaces the last one's folder, so backedUpFiles shows
// only the current case's files.
TEST_F(worker_backup_test, each_kind_of_item_selects_its_files)
{
    struct Case {
        const char* list;
        const char* from;
        const char* to;
        QStringList files;
        unsigned flags;
    };
    // Empty items in a list are skipped. A path without a leading '/' selects nothing and is
    // logged. Unreadable or impossible dates act as no bound, so "not a date" to "2015-02-31"
    // keeps all exercises. 2015-02-01 to 2015-02-28 keeps 20150201 and 20150202 and drops 20150131
    // and 20150305. The last case answers 0x31, the 0x30 of the missing item together with the 0x1
    // of the copied one.
    const Case cases[] = {
        {"/U/0/USERID.BPB", "", "", {"U/0/USERID.BPB"}, 0x1},
        {"/U/[USER]/USERID.BPB", "", "", {"U/0/USERID.BPB", "U/1/USERID.BPB"}, 0x1},
        {"/U/0/S", "", "", {"U/0/S/PREFS.BPB"}, 0x1},
        {",/U/0/USERID.BPB,/U/0/S", "", "", {"U/0/S/PREFS.BPB", "U/0/USERID.BPB"}, 0x1},
        // Dated sub-folders come from every day, whatever the dates.
        {"/U/0/[YYYYMMDD]/ACT", "2015-02-01", "2015-02-01", {"U/0/20150131/ACT/A.BPB", "U/0/20150201/ACT/B.BPB"}, 0x1},
        {"/U/[USER]/[YYYYMMDD]/E/[HHMMSS]/ID.BPB", "", "", kAllExercises, 0x1},
        {"/U/[USER]/[YYYYMMDD]/E/[HHMMSS]/ID.BPB", "2015-02-01", "", kAllExercises.mid(1), 0x1},
        {"/U/[USER]/[YYYYMMDD]/E/[HHMMSS]/ID.BPB",
         "2015-02-01",
         "2015-02-28",
         {"U/0/20150201/E/111111/00/ID.BPB", "U/1/20150202/E/130000/00/ID.BPB"},
         0x1},
        {"/U/[USER]/[YYYYMMDD]/E/[HHMMSS]/ID.BPB", "not a date", "2015-02-31", kAllExercises, 0x1},
        // No time placeholder, no file name: nothing selected, nothing counted.
        {"/U/0/[YYYYMMDD]/E", "", "", {}, 0x0},
        {"/U/0/[YYYYMMDD]/E/[HHMMSS]", "", "", {}, 0x0},
        {"/X/[YYYYMMDD]/ACT", "", "", {}, 0x0},
        {"U/0/USERID.BPB", "", "", {}, 0x0},
        {"/U/0/MISSING.BPB", "", "", {}, 0x30},
        {"/U/0/MISSING.BPB,/U/0/USERID.BPB", "", "", {"U/0/USERID.BPB"}, 0x31},
    };
    // The date strings go into the failure text so a failing case can be identified.
    for (const Case& c : cases) {
        const Answer answer = backup(QLatin1String(c.list), QLatin1String(c.from), QLatin1String(c.to));
        EXPECT_EQ(answer.dir, backupDir) << c.list;
        EXPECT_EQ(answer.flags, c.flags) << c.list << " " << c.from << " " << c.to;
        EXPECT_EQ(backedUpFiles(), c.files) << c.list << " " << c.from << " " << c.to;
    }
    // MISSING.BPB fails in two cases, hence two log lines. A copied folder lands at the backup
    // folder plus its device path.
    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("Data path no good. Must start with '/'. Now U/0/USERID.BPB")));
    EXPECT_EQ(lines.filter(QStringLiteral("Export failed with data path /U/0/MISSING.BPB to /U/0 State: ")).size(), 2);
    EXPECT_EQ(lines.filter(QStringLiteral("Export failed with data path /X/[YYYYMMDD]/ACT State: ")).size(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Export done /U/0/S to ") + backupDir + "/U/0/S"));
}

TEST_F(worker_backup_test, a_folder_keeps_its_empty_folders_and_fails_as_a_whole)
{
    // A successful folder backup also makes the empty sub-folder.
    EXPECT_EQ(backup(QStringLiteral("/U/0/S")).flags, 0x1u);
    EXPECT_TRUE(QFileInfo(backupDir + "/U/0/S/EMPTY").isDir());

    // A single failed read inside the folder turns the whole answer into 0x0, not the 0x810 that
    // link_lost gives a lone file.
    link.fail_next_at(op::read, "/U/0/S/PREFS.BPB", failure<kelvo::link_lost>());
    EXPECT_EQ(backup(QStringLiteral("/U/0/S")).flags, 0x0u);
    EXPECT_TRUE(log.messages().filter(QStringLiteral("Export failed with data path /U/0/S to ") + backupDir +
                                      "/U/0/SState: OK")
                    .size() == 1);
}

TEST_F(worker_backup_test, users_that_cannot_be_listed_select_nothing)
{
    // With the user listing failing, [USER] expands to nothing. The other item is still copied,
    // and no Export line is logged for the empty expansion.
    link.fail_next_at(op::fetch, "/U", failure<kelvo::link_lost>());
    const Answer answer = backup(QStringLiteral("/U/[USER]/USERID.BPB,/U/UDB.BPB"));
    EXPECT_EQ(answer.flags, 0x1u);
    EXPECT_EQ(backedUpFiles(), QStringList{"U/UDB.BPB"});
    EXPECT_TRUE(log.messages().filter(QStringLiteral("Export")).isEmpty());
}

TEST_F(worker_backup_test, a_new_backup_replaces_the_last_and_an_empty_list_touches_nothing)
{
    // Stands in for an earlier backup, to show what a refused request leaves in place and what a
    // real one removes.
    QDir().mkpath(backupDir + "/OLD");
    QFile old(backupDir + "/OLD/OLD.BPB");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();

    // An empty list answers 0x2 with no folder and deletes nothing. The backup after it does
    // remove OLD, since only USERID.BPB remains.
    const Answer refused = backup(QString());
    EXPECT_TRUE(refused.dir.isEmpty());
    EXPECT_EQ(refused.flags, 0x2u);
    EXPECT_TRUE(QFileInfo::exists(old.fileName()));

    EXPECT_EQ(backup(QStringLiteral("/U/0/USERID.BPB")).flags, 0x1u);
    EXPECT_EQ(backedUpFiles(), QStringList{"U/0/USERID.BPB"});
}

// A network link refuses to list a file path (file_exists); files are
// copied without a listing, so both kinds of link back up the same files.
TEST_F(worker_backup_test, a_network_link_backs_up_the_same_files)
{
    link.set_type("TCP");
    const char* const selected[] = {"/U/0/20150131/E/101010/00/ID.BPB", "/U/0/20150201/E/111111/00/ID.BPB",
                                    "/U/0/20150305/E/120000/00/ID.BPB", "/U/1/20150202/E/130000/00/ID.BPB"};
    // Every selected file's listing is armed to fail, so listing a file before reading it would
    // spoil the result. The loop below also checks that no fetch named a .BPB path.
    for (const char* path : selected)
        link.fail_next_at(op::fetch, path, std::make_exception_ptr(kelvo::file_exists(path)));
    const Answer answer = backup(QStringLiteral("/U/[USER]/[YYYYMMDD]/E/[HHMMSS]/ID.BPB"));
    EXPECT_EQ(answer.flags, 0x1u);
    EXPECT_EQ(backedUpFiles(), kAllExercises);
    for (const auto& listing : sentOf(op::fetch))
        EXPECT_EQ(listing.path.find(".BPB"), std::string::npos) << listing.path;
}

TEST_F(worker_backup_test, paths_and_names_that_would_leave_the_backup_folder_are_refused)
{
    // The root's entries before and after, minus the device folder, show whether anything was
    // written outside it.
    const QString root = Common::getBackupDataPath();
    QStringList before = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    before.removeAll(QStringLiteral("12AB34CD"));
    // All three items are refused, even "/U/./0/USERID.BPB", which would resolve inside. None is
    // read from the device.
    const Answer answer = backup(QStringLiteral("/U/../../../ESCAPE.BPB,/U/0/../../..,/U/./0/USERID.BPB"));
    EXPECT_EQ(answer.flags, 0x0u);
    EXPECT_THAT(backedUpFiles(), IsEmpty());
    EXPECT_EQ(log.messages().filter(QStringLiteral("Refused data path outside the backup folder: ")).size(), 3);
    EXPECT_THAT(sentOf(op::read), IsEmpty());

    // Names as a faulty device could list them.
    const QString target = backupDir + "/U/0/S";
    ASSERT_TRUE(QDir().mkpath(target));
    // A hand-built tree fed straight to exportTCData, so names the fake link would not produce can
    // be tried.
    TCEntryItem folder(QStringLiteral("/U/0/S"), nullptr);
    auto add = [&](const QString& name, TCEntryItem::EntryType type) {
        folder.appendChild(new TCEntryItem(name, type, "/U/0/S/" + name, {}, {}, {}, 0, &folder));
    };
    // Six names, each added as a file and as a folder, give the 2 * 6 = 12 skipped-entry log lines
    // expected below.
    const QStringList names = {"..", ".", "", "a/b", "a\\b", QString("a") + QChar(0) + "b"};
    for (const QString& name : names) {
        add(name, TCEntryItem::FileEntry);
        add(name, TCEntryItem::DirectoryEntry);
    }
    // One valid file, so exactly one read is sent even though the export returns false.
    add(QStringLiteral("PREFS.BPB"), TCEntryItem::FileEntry);
    EXPECT_FALSE(worker->exportTCData(request, &folder, target));
    EXPECT_EQ(backedUpFiles(), QStringList{"U/0/S/PREFS.BPB"});
    EXPECT_THAT(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                ElementsAre("PREFS.BPB"));
    QStringList after = QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    after.removeAll(QStringLiteral("12AB34CD"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(log.messages().filter(QStringLiteral("Skipped a device entry whose name cannot be a local name: ")).size(),
              2 * names.size());
    EXPECT_EQ(sentOf(op::read).size(), 1u);
}

TEST_F(worker_backup_test, a_folder_that_cannot_be_made_ends_the_request)
{
    // A device file at the path that a later item in the list needs as a folder.
    link.add_file("/U/0/D", "a file named like a folder");
    struct Case {
        const char* list;
        bool answersFolder;
    };
    // The first item makes a local file where the second needs a folder;
    // the third is never reached.
    const Case cases[] = {
        {"/U/0,/U/0/D/X.BPB,/U/1/USERID.BPB", true},
        {"/U/0/USERID.BPB,/U/0/USERID.BPB/X.BPB,/U/1/USERID.BPB", false},
    };
    // Both cases answer 0x22. Only the first, whose earlier item was a folder, answers the backup
    // folder.
    for (const Case& c : cases) {
        const Answer answer = backup(QLatin1String(c.list));
        EXPECT_EQ(answer.flags, 0x22u) << c.list;
        EXPECT_EQ(answer.dir, c.answersFolder ? backupDir : QString()) << c.list;
        EXPECT_FALSE(QFileInfo::exists(backupDir + "/U/1/USERID.BPB")) << c.list;
    }
    EXPECT_EQ(log.messages().filter(QStringLiteral("Could not create dir for backups ")).size(), 2);
}

TEST_F(worker_backup_test, a_device_file_is_read_whole_before_its_local_file_is_made)
{
    using namespace kelvo;
    // The local file the device file is copied to.
    const QString target = backupDir + "/USERID.BPB";
    QDir().mkpath(backupDir);
    // Unlike fileOperationRows, invalid_content and disk_full on a read answer the general 0x12
    // here.
    const std::vector<Outcome> rows = {
        {"try_again", failure<try_again>(), 0x100010},
        {"wait_for_idling", failure<wait_for_idling>(), 0x200010},
        {"device_busy", failure<device_busy>(), 0x40010},
        {"system_busy", failure<system_busy>(), 0x80010},
        {"operation_canceled", failure<operation_canceled>(), 0x14},
        {"no_such_file_or_directory", failure<no_such_file_or_directory>("/U"), 0x30},
        {"no_such_user", failure<no_such_user>(0u), 0x30},
        {"link_lost", failure<link_lost>(), 0x810},
        {"session_expired", failure<session_expired>(), 0x810},
        {"operation_timed_out", failure<operation_timed_out>(), 0x10010},
        {"checksum_failure", failure<checksum_failure>(), 0x8000010},
        {"invalid_content", failure<invalid_content>(), 0x12},
        {"disk_full", failure<disk_full>(), 0x12},
        {"standard exception", std::make_exception_ptr(std::runtime_error("odd")), 0x12},
    };
    // Each row arms one failing read, and after every failure no local file may exist.
    expectOutcomes(op::read, rows, [&] {
        const VantorLib::CPStateFlags result = worker->readTCnWriteHD("/U/0/USERID.BPB", target);
        EXPECT_FALSE(QFileInfo::exists(target));
        return result;
    });

    EXPECT_EQ(worker->readTCnWriteHD("/U/0/USERID.BPB", target), flags(0x1));
    // A missing parent folder and /dev/full, whose writes fail, both answer 0x12 and are logged
    // differently.
    EXPECT_EQ(worker->readTCnWriteHD("/U/0/USERID.BPB", backupDir + "/missing/USERID.BPB"), flags(0x12));
    EXPECT_EQ(worker->readTCnWriteHD("/U/0/USERID.BPB", "/dev/full"), flags(0x12));
    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("Unable to open file for writing: ") + backupDir + "/missing/USERID.BPB"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Write failed for file: /dev/full")));
}

// Both requests queued by name, as the provider sends them: the restore
// runs after the backup has answered (the pause before the copies runs no
// queued request) and writes back what the backup just took, its empty folder
// included.
TEST_F(worker_backup_test, a_queued_restore_follows_the_backup)
{
    // A nonzero pause, during which no queued request may run.
    worker->setBackupPause(100);
    // The two connections record the order the answers were emitted in.
    QStringList order;
    QObject::connect(worker.get(), &VantorLib::TCWorker::SIGNAL_backupDone, [&] { order << "backup"; });
    QObject::connect(worker.get(), &VantorLib::TCWorker::SIGNAL_backupRevertDone, [&] { order << "restore"; });
    QueuedSignalSpy restored(worker.get(), REVERT_DONE);
    ASSERT_TRUE(restored.isValid());
    EXPECT_TRUE(QMetaObject::invokeMethod(worker.get(), "SLOT_doBackup", Qt::QueuedConnection,
                                          Q_ARG(VantorLib::TCData, request), Q_ARG(QString, "/U/0/S"),
                                          Q_ARG(QString, QString()), Q_ARG(QString, QString())));
    EXPECT_TRUE(QMetaObject::invokeMethod(worker.get(), "SLOT_revertBackup", Qt::QueuedConnection,
                                          Q_ARG(VantorLib::TCData, request), Q_ARG(QString, backupDir)));
    ASSERT_TRUE(restored.wait(1));
    EXPECT_THAT(order, ElementsAre("backup", "restore"));
    EXPECT_EQ(unsigned(int(restored.last().value(1).value<VantorLib::CPStateFlags>())), 0x1u);
    // Exactly one write, the only file in the folder, carrying the content the backup took from
    // the device.
    const auto written = sentOf(op::write);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].path, "/U/0/S/PREFS.BPB");
    EXPECT_EQ(written[0].bytes, "/U/0/S/PREFS.BPB");
    const auto created = sentOf(op::create);
    // The empty folder is recreated on the device by a create request.
    EXPECT_TRUE(std::any_of(created.begin(), created.end(), [](const auto& c) { return c.path == "/U/0/S/EMPTY"; }));
    // After a successful restore the backup folder no longer exists.
    EXPECT_FALSE(QFileInfo::exists(backupDir));
}

TEST_F(worker_backup_test, a_local_worker_has_no_device_to_back_up)
{
    QDir().mkpath(backupDir + "/KEPT");
    // Replaces the fixture's worker with one that has no device link.
    startLocalWorker(QDir::tempPath());
    const Answer answer = backup(QStringLiteral("/U/0/USERID.BPB"));
    EXPECT_TRUE(answer.dir.isEmpty());
    EXPECT_EQ(answer.flags, 0x2u);
    // The refused request leaves the earlier device folder in place and sends nothing to the link.
    EXPECT_TRUE(QFileInfo(backupDir + "/KEPT").isDir());
    EXPECT_TRUE(link.sent_messages().empty());
}
