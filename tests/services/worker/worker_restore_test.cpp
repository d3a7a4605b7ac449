// Backup restore: the device's own backup folder written back, folders
// before their files, the folder failures that still let the content
// through, the folder kept after any failure and deleted after success, and
// every folder that is not the request's device's backup refused.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "Common.h"
#include "services/worker/operation_fixture.h"

using testing::ElementsAre;
using testing::IsEmpty;
using VantorLib::Common;

namespace {

#define REVERT_DONE SIGNAL(SIGNAL_backupRevertDone(VantorLib::TCData,VantorLib::CPStateFlags))

// Backup files relative to the backup folder, each holding its own name.
const char* const kBackupFiles[] = {"U/UDB.BPB", "U/0/USERID.BPB", "U/0/S/PREFS.BPB"};

class worker_restore_test : public OperationFixture {
protected:
    // The backup is built before the worker starts.
    worker_restore_test()
    {
        makeBackup(backupDir);
        startWorker();
    }

    // Both folders lie under Common::getBackupDataPath(), which no temporary folder cleans up, so
    // each test removes them itself.
    ~worker_restore_test() override
    {
        QDir(backupDir).removeRecursively();
        QDir(otherDevice).removeRecursively();
    }

    static void makeBackup(const QString& folder)
    {
        // Removing first means every call starts from exactly the three files, even after a
        // successful restore has deleted the folder.
        QDir(folder).removeRecursively();
        for (const char* name : kBackupFiles)
            addFile(folder, QLatin1String(name));
    }

    static void addFile(const QString& folder, const QString& name)
    {
        const QString path = folder + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Each file holds its own relative name, so link.file(path) can be compared with that
        // name.
        file.write(name.toUtf8());
    }

    unsigned restore(const QString& folder)
    {
        // Every answer must carry the model of the request it answers.
        const QVariantList answer = answerOf(REVERT_DONE, [&] { worker->SLOT_revertBackup(request, folder); });
        EXPECT_EQ(answer.value(0).value<VantorLib::TCData>().model(), request.model());
        return unsigned(int(flagsAt(answer, 1)));
    }

    // "mkdir <path>" and "write <path>" for what reached the device since
    // the given count of calls.
    std::vector<std::string> deviceStepsSince(size_t from) const
    {
        // Any operation other than create is labelled "write".
        std::vector<std::string> steps;
        const auto sent = link.sent_messages();
        for (size_t i = from; i < sent.size(); ++i)
            steps.push_back((sent[i].op == op::create ? "mkdir " : "write ") + sent[i].path);
        return steps;
    }

    static bool contains(const std::vector<std::string>& steps, const std::string& step)
    {
        return std::find(steps.begin(), steps.end(), step) != steps.end();
    }

    const QString backupDir = Common::getBackupDataPath() + QStringLiteral("/12AB34CD");
    const QString otherDevice = Common::getBackupDataPath() + QStringLiteral("/0000BEEF");
};

}  // namespace

TEST_F(worker_restore_test, folders_come_before_their_files_and_the_backup_goes_after)
{
    // 0x1 is the success answer. The six steps are three mkdirs (/U, /U/0, /U/0/S) and three
    // writes.
    EXPECT_EQ(restore(backupDir), 0x1u);
    const std::vector<std::string> steps = deviceStepsSince(0);
    EXPECT_EQ(steps.size(), 6u);
    // A missing step gives steps.size(), so the ordering checks below also fail when a step is
    // absent.
    auto position = [&](const std::string& step) { return std::find(steps.begin(), steps.end(), step) - steps.begin(); };
    EXPECT_LT(position("mkdir /U"), position("mkdir /U/0"));
    EXPECT_LT(position("mkdir /U"), position("write /U/UDB.BPB"));
    EXPECT_LT(position("mkdir /U/0"), position("write /U/0/USERID.BPB"));
    EXPECT_LT(position("mkdir /U/0"), position("mkdir /U/0/S"));
    EXPECT_LT(position("mkdir /U/0/S"), position("write /U/0/S/PREFS.BPB"));
    EXPECT_EQ(link.file("/U/0/S/PREFS.BPB"), "U/0/S/PREFS.BPB");
    // After success the backup folder is deleted and nothing is logged.
    EXPECT_FALSE(QFileInfo::exists(backupDir));
    EXPECT_THAT(log.messages(), IsEmpty());

    // Nothing left to restore a second time.
    EXPECT_EQ(restore(backupDir), 0x1u);
    EXPECT_EQ(link.sent_messages().size(), 6u);
}

TEST_F(worker_restore_test, hidden_files_are_not_written_back_and_stay)
{
    // Names starting with a dot are skipped when writing. The deletion after success also leaves
    // them, together with the folders that hold them.
    addFile(backupDir, QStringLiteral(".hidden"));
    addFile(backupDir, QStringLiteral("U/0/.HIDDEN.BPB"));
    EXPECT_EQ(restore(backupDir), 0x1u);
    EXPECT_FALSE(link.has_file("/.hidden"));
    EXPECT_FALSE(link.has_file("/U/0/.HIDDEN.BPB"));
    EXPECT_TRUE(link.has_file("/U/0/USERID.BPB"));
    // The deletion leaves hidden entries, and the folders holding them.
    EXPECT_TRUE(QFileInfo::exists(backupDir + "/U/0/.HIDDEN.BPB"));
    EXPECT_FALSE(QFileInfo::exists(backupDir + "/U/0/USERID.BPB"));
}

TEST_F(worker_restore_test, a_folder_the_device_has_already_is_no_failure)
{
    // /U answers false and /U/0 throws directory_exists; the restore still succeeds and deletes
    // the backup. The failure on /U/0 logs three lines, the middle one unchecked here.
    link.add_directory("/U/0/S");
    link.answer_false_next(op::create);  // as a USB link answers for /U
    link.fail_next_at(op::create, "/U/0", std::make_exception_ptr(kelvo::directory_exists("/U/0")));
    EXPECT_EQ(restore(backupDir), 0x1u);
    EXPECT_EQ(link.file("/U/0/USERID.BPB"), "U/0/USERID.BPB");
    EXPECT_FALSE(QFileInfo::exists(backupDir));
    EXPECT_THAT(log.messages(), ElementsAre(QStringLiteral(" ERROR: Operation not permitted exception thrown."),
                                            testing::_, QStringLiteral(" ERROR: Last file(s): /U/0 ")));
}

TEST_F(worker_restore_test, a_folder_failure_skips_its_content_unless_it_is_tolerated)
{
    using namespace kelvo;
    // failure is thrown when /U/0 is created; contentWritten says whether /U/0's files, including
    // those in /U/0/S, still go out.
    struct Row {
        const char* label;
        std::exception_ptr failure;
        unsigned flags;
        bool contentWritten;
    };
    const Row rows[] = {
        {"operation_not_permitted", failure<operation_not_permitted>(), 0x1, true},
        {"file_exists", failure<file_exists>("/U/0"), 0x1, true},
        {"unidentified_device_error", failure<unidentified_device_error>(), 0x1, true},
        {"invalid_parameter", failure<invalid_parameter>("path"), 0x8000, false},
        {"invalid_content", failure<invalid_content>(), 0x2, false},
        {"try_again", failure<try_again>(), 0x100000, false},
        {"wait_for_idling", failure<wait_for_idling>(), 0x200000, false},
        {"device_busy", failure<device_busy>(), 0x40000, false},
        {"system_busy", failure<system_busy>(), 0x80000, false},
        {"operation_canceled", failure<operation_canceled>(), 0x4, false},
        {"no_such_user", failure<no_such_user>(0u), 0x20, false},
        {"disk_full", failure<disk_full>(), 0x1000, false},
        {"session_expired", failure<session_expired>(), 0x800, false},
        {"operation_timed_out", failure<operation_timed_out>(), 0x10000, false},
        {"checksum_failure", failure<checksum_failure>(), 0x8000000, false},
        {"not_implemented", failure<not_implemented>(), 0x2, false},
        {"standard exception", std::make_exception_ptr(std::runtime_error("odd")), 0x2, false},
    };
    link.add_directory("/U/0");  // the folder a tolerated failure speaks of
    for (const Row& row : rows) {
        // The backup is rebuilt for each row because a successful row deletes it.
        makeBackup(backupDir);
        const size_t from = link.sent_messages().size();
        link.fail_next_at(op::create, "/U/0", row.failure);
        EXPECT_EQ(restore(backupDir), row.flags) << row.label;
        const auto steps = deviceStepsSince(from);
        EXPECT_TRUE(contains(steps, "write /U/UDB.BPB")) << row.label;
        EXPECT_EQ(contains(steps, "write /U/0/USERID.BPB"), row.contentWritten) << row.label;
        EXPECT_EQ(contains(steps, "write /U/0/S/PREFS.BPB"), row.contentWritten) << row.label;
        // The folder is kept exactly when the answer is not 0x1.
        EXPECT_EQ(QFileInfo::exists(backupDir), row.flags != 0x1) << row.label;
        // Every row logs the last-file line naming /U/0.
        EXPECT_TRUE(log.messages().contains(QStringLiteral(" ERROR: Last file(s): /U/0 "))) << row.label;
    }
}

TEST_F(worker_restore_test, a_refused_file_adds_its_bit_and_the_others_are_still_written)
{
    using namespace kelvo;
    const QString local = backupDir + "/U/0/USERID.BPB";
    // Each failure hits only the write of USERID.BPB; the other two files are still written, and
    // the local copy is not deleted.
    const std::vector<Outcome> rows = {
        {"try_again", failure<try_again>(), 0x100000},
        {"wait_for_idling", failure<wait_for_idling>(), 0x200000},
        {"device_busy", failure<device_busy>(), 0x40000},
        {"system_busy", failure<system_busy>(), 0x80000},
        {"operation_canceled", failure<operation_canceled>(), 0x4},
        {"no_such_file_or_directory", failure<no_such_file_or_directory>("/U/0"), 0x20},
        {"no_such_user", failure<no_such_user>(0u), 0x20},
        {"invalid_content", failure<invalid_content>(), 0x2000},
        {"invalid_parameter", failure<invalid_parameter>("path"), 0x2},
        {"disk_full", failure<disk_full>(), 0x1000},
        {"link_lost", failure<link_lost>(), 0x800},
        {"session_expired", failure<session_expired>(), 0x800},
        {"checksum_failure", failure<checksum_failure>(), 0x8000000},
        {"operation_timed_out", failure<operation_timed_out>(), 0x10000},
        {"operation_not_permitted", failure<operation_not_permitted>(), 0x20000000},
        {"file_exists", failure<file_exists>("/U/0/USERID.BPB"), 0x20000000},
        {"unidentified_device_error", failure<unidentified_device_error>(), 0x10000000},
        {"bad_data", failure<bad_data>(), 0x2},
        {"standard exception", std::make_exception_ptr(std::runtime_error("odd")), 0x2},
    };
    for (const Outcome& row : rows) {
        const size_t from = link.sent_messages().size();
        link.fail_next_at(op::write, "/U/0/USERID.BPB", row.failure);
        EXPECT_EQ(restore(backupDir), row.flags) << row.label;
        const auto steps = deviceStepsSince(from);
        EXPECT_TRUE(contains(steps, "write /U/UDB.BPB")) << row.label;
        EXPECT_TRUE(contains(steps, "write /U/0/S/PREFS.BPB")) << row.label;
        EXPECT_TRUE(QFileInfo::exists(local)) << row.label;  // the only copy stays
    }
    const QStringList lines = log.messages();
    // Each row adds exactly one last-file line and one import-failed line; the kept-folder line
    // appears at least once.
    EXPECT_EQ(lines.filter(QStringLiteral(" ERROR: Last file(s): ") + local + " ").size(), int(rows.size()));
    EXPECT_EQ(lines.filter(QStringLiteral("Import failed with data path ") + backupDir).size(), int(rows.size()));
    EXPECT_TRUE(lines.contains(QStringLiteral("The backup folder is kept for another restore: ") + backupDir));
}

TEST_F(worker_restore_test, a_failed_restore_can_be_done_again_once_the_device_takes_it)
{
    link.fail_next_at(op::write, "/U/0/USERID.BPB", failure<kelvo::disk_full>());
    // The flags of both failures combine: disk_full 0x1000 | link_lost 0x800 = 0x1800. The folder
    // failure also skips PREFS.BPB.
    link.fail_next_at(op::create, "/U/0/S", failure<kelvo::link_lost>());
    EXPECT_EQ(restore(backupDir), 0x1800u);
    EXPECT_FALSE(link.has_file("/U/0/USERID.BPB"));
    EXPECT_TRUE(QFileInfo::exists(backupDir + "/U/0/S/PREFS.BPB"));

    // The retry takes the same folder with a trailing slash, writes the two missing files and then
    // deletes the backup.
    EXPECT_EQ(restore(backupDir + "/"), 0x1u);
    EXPECT_EQ(link.file("/U/0/USERID.BPB"), "U/0/USERID.BPB");
    EXPECT_EQ(link.file("/U/0/S/PREFS.BPB"), "U/0/S/PREFS.BPB");
    EXPECT_FALSE(QFileInfo::exists(backupDir));
}

TEST_F(worker_restore_test, only_the_request_device_backup_folder_is_restored)
{
    makeBackup(otherDevice);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    makeBackup(elsewhere.path());
    QDir(backupDir).removeRecursively();
    // backupDir is now a link to another device's backup, so its name matches but its content does
    // not.
    ASSERT_TRUE(QFile::link(otherDevice, backupDir));

    // Six folders are refused with 0x2, but only five of them log the refusal line.
    const QString refused[] = {
        QString(), otherDevice, elsewhere.path(), backupDir + "/../0000BEEF", backupDir, backupDir + "/U",
    };
    for (const QString& folder : refused)
        EXPECT_EQ(restore(folder), 0x2u) << folder.toStdString();
    EXPECT_TRUE(link.sent_messages().empty());
    EXPECT_TRUE(QFileInfo::exists(otherDevice + "/U/0/USERID.BPB"));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("U/0/USERID.BPB"))));
    EXPECT_EQ(log.messages()
                  .filter(QStringLiteral("Refused to restore a folder that is not the device's backup folder: "))
                  .size(),
              5);
    // This removes the link itself, before the destructor runs removeRecursively on backupDir.
    QFile::remove(backupDir);
}

TEST_F(worker_restore_test, a_local_worker_has_no_device_to_restore_to)
{
    QTemporaryDir root;
    // A local worker refuses the restore with 0x2 and leaves the backup untouched.
    startLocalWorker(root.path());
    EXPECT_EQ(restore(backupDir), 0x2u);
    EXPECT_TRUE(QFileInfo::exists(backupDir + "/U/0/USERID.BPB"));
    EXPECT_TRUE(link.sent_messages().empty());
}
