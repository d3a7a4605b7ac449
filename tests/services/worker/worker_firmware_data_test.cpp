// Firmware data copy: a folder of the firmware folder copied to the device
// in name order ignoring case, with a progress signal per file, ended by the
// first failure anywhere in the tree; paths leading out of the firmware
// folder refused.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <utility>

#include "Common.h"
#include "services/worker/operation_fixture.h"
#include "services/worker/session_holder.h"

using testing::ElementsAre;
using testing::IsEmpty;
using VantorLib::Common;

namespace {

#define DATA_COPIED SIGNAL(SIGNAL_fwDataCopied(VantorLib::TCData,VantorLib::CPStateFlags))
#define PROGRESS SIGNAL(SIGNAL_fwUpdateProgress(int,int,VantorLib::CPStateFlags))

using Progress = std::pair<int, int>;

// Each test starts from a known state. The device's firmware data folder on disk is removed, the
// fake device link is given a "/SYS" folder, and then the worker starts, so the worker never sees
// files left by an earlier test.
class worker_firmware_data_test : public OperationFixture {
protected:
    worker_firmware_data_test()
    {
        QDir(fw).removeRecursively();
        link.add_directory("/SYS");
        startWorker();
    }

    // Removes the folder again so later tests and fixtures begin without these files.
    ~worker_firmware_data_test() override { QDir(fw).removeRecursively(); }

    // Writes one file under the firmware folder, creating its parent folders first because
    // QFile::open does not create them. A failed ASSERT_TRUE here leaves only this helper, not the
    // test.
    void addLocal(const QString& path, const QByteArray& content = "data")
    {
        const QString full = fw + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The copy's answer, with its progress signals in `progress`.
    unsigned copy(const QString& path)
    {
        QSignalSpy spy(worker.get(), PROGRESS);
        EXPECT_TRUE(spy.isValid());
        // The copy's answer carries its state flags as the second argument (index 1), turned into
        // plain bits so tests can compare hex values: 0x1 on success, a cause bit on failure.
        const unsigned flags =
            unsigned(int(flagsAt(answerOf(DATA_COPIED, [&] { worker->SLOT_copyFWData(request, path); }), 1)));
        // Cleared on each call, so `progress` holds only this copy's signals even when a test
        // copies several times.
        progress.clear();
        for (const QVariantList& signal : spy) {
            progress.emplace_back(signal.value(0).toInt(), signal.value(1).toInt());
            // Progress signals report OK even in tests where the copy later fails; the failure
            // shows only in the answer.
            EXPECT_EQ(signal.value(2).value<VantorLib::CPStateFlags>(), VantorLib::CPStateFlags(VantorLib::OK));
        }
        return flags;
    }

    // The device paths of the messages sent, from the message numbered from on.
    std::vector<std::string> devicePaths(size_t from = 0) const
    {
        std::vector<std::string> paths;
        const auto messages = link.sent_messages();
        // Starting at `from` lets a test that copies twice look only at the messages of its second
        // copy.
        for (size_t i = from; i < messages.size(); ++i)
            paths.push_back((messages[i].op == op::create ? "mkdir " : "write ") + messages[i].path);
        return paths;
    }

    // The firmware folder on disk for the device "12AB34CD"; both fixture and tests build paths
    // under it.
    const QString fw = Common::getFWUpdateDataPath(QStringLiteral("12AB34CD"));
    std::vector<Progress> progress;
};

}  // namespace

// The firmware update names the folder SYS, the language restore the
// device's "/SYS": both copy the firmware folder's SYS to the device's SYS.
TEST_F(worker_firmware_data_test, a_folder_is_copied_file_by_file_in_name_order)
{
    // Names mixed in case check the order: ignoring case, A, b and C sort in that order. The two
    // hidden files are skipped, so 3 files count (A, b, C/d), not 5.
    addLocal("SYS/C/d", "in C");
    addLocal("SYS/b", "bee");
    addLocal("SYS/A", "ay");
    addLocal("SYS/.hidden");
    addLocal("SYS/C/.hidden");
    for (const char* path : {"SYS", "/SYS"}) {
        SCOPED_TRACE(path);
        // Taken before each pass so the second pass sees only its own messages, not the first
        // pass's.
        const size_t sentBefore = link.sent_messages().size();
        EXPECT_EQ(copy(QLatin1String(path)), 0x1u);
        EXPECT_THAT(progress, ElementsAre(Progress(1, 3), Progress(2, 3), Progress(3, 3)));
        EXPECT_THAT(devicePaths(sentBefore), ElementsAre("write /SYS/A", "write /SYS/b", "mkdir /SYS/C", "write /SYS/C/d"));
        EXPECT_EQ(link.file("/SYS/C/d"), "in C");
        // Both counters are 3 after each pass, so each copy starts them afresh rather than adding
        // to the last one.
        EXPECT_EQ(VantorLib::__totalFileCount.load(), 3);
        EXPECT_EQ(VantorLib::__fileCopyProgress.load(), 3);
        EXPECT_THAT(log.messages(), IsEmpty());
    }
}

TEST_F(worker_firmware_data_test, a_folder_the_device_has_already_does_not_stop_the_copy)
{
    addLocal("SYS/C/d");
    addLocal("SYS/E/f");
    link.add_directory("/SYS/C");
    link.add_directory("/SYS/E");
    // A create answered with false, and a create failing with directory_exists, both mean the
    // folder is there; neither ends the copy, so both files below still arrive.
    link.answer_false_next(op::create);  // as a USB link answers
    link.fail_next_at(op::create, "/SYS/E", std::make_exception_ptr(kelvo::directory_exists("/SYS/E")));
    EXPECT_EQ(copy("SYS"), 0x1u);
    EXPECT_TRUE(link.has_file("/SYS/C/d"));
    EXPECT_TRUE(link.has_file("/SYS/E/f"));
}

TEST_F(worker_firmware_data_test, the_first_failure_anywhere_ends_the_whole_copy)
{
    addLocal("SYS/A");
    addLocal("SYS/C/d");
    addLocal("SYS/C/e");
    addLocal("SYS/Z");
    // Fails the write of the second file in name order. Only A's progress (1 of 4) is signalled,
    // and C/e and Z are never sent, though Z is counted in the total of 4.
    link.fail_next_at(op::write, "/SYS/C/d", failure<kelvo::disk_full>());
    EXPECT_EQ(copy("SYS"), 0x1000u);
    EXPECT_THAT(progress, ElementsAre(Progress(1, 4)));
    EXPECT_THAT(devicePaths(), ElementsAre("write /SYS/A", "mkdir /SYS/C", "write /SYS/C/d"));
    EXPECT_TRUE(link.has_file("/SYS/A"));  // nothing is undone
    // The second log line may hold any text; only the disk-full line is fixed.
    EXPECT_THAT(log.messages(), ElementsAre(QStringLiteral(" ERROR: Disk full exception thrown."), testing::_));
}

TEST_F(worker_firmware_data_test, a_missing_or_empty_folder_copies_nothing)
{
    // Set beforehand so the expected 0 shows that a copy finding nothing still resets the count.
    VantorLib::__totalFileCount = 9;
    EXPECT_EQ(copy("SYS"), 0x1u);
    // An existing but empty folder answers like a missing one: success with no progress and
    // nothing sent.
    QDir().mkpath(fw + "/EMPTY");
    EXPECT_EQ(copy("EMPTY"), 0x1u);
    EXPECT_THAT(progress, IsEmpty());
    EXPECT_EQ(VantorLib::__totalFileCount.load(), 0);
    EXPECT_TRUE(link.sent_messages().empty());
}

TEST_F(worker_firmware_data_test, a_path_out_of_the_firmware_folder_is_refused)
{
    // A real folder outside the firmware folder, reached below only through the symbolic link
    // "LINK".
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    QFile outside(elsewhere.filePath(QStringLiteral("SECRET")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    addLocal("SYS/A");
    QFile::link(elsewhere.path(), fw + "/LINK");
    // Preset so the unchanged 5 at the end shows that refused paths do not touch the counter.
    VantorLib::__totalFileCount = 5;
    // Refused are paths going up with "..", paths naming the whole firmware folder ("", "/", "."),
    // the link to the outside folder, and spellings with doubled or trailing slashes, including
    // ones whose text stays inside.
    for (const char* path : {"../12AB34CD/SYS", "SYS/../..", "/..", "..", "", "/", ".", "LINK", "/LINK", "//SYS",
                             "SYS/", "SYS//C"}) {
        // Each refusal answers 0x2 and logs the path exactly as given.
        EXPECT_EQ(copy(QLatin1String(path)), 0x2u) << path;
        EXPECT_TRUE(log.messages().contains(QStringLiteral("Refused firmware data path outside the firmware folder: ")
                                            + QLatin1String(path)))
            << path;
    }
    EXPECT_TRUE(link.sent_messages().empty());
    EXPECT_EQ(VantorLib::__totalFileCount.load(), 5);
}

TEST_F(worker_firmware_data_test, every_failure_answers_its_cause_bit_alone)
{
    using namespace kelvo;
    addLocal("SYS/A");
    const std::vector<Outcome> rows = {
        {"system_busy", failure<system_busy>(), 0x80000},
        {"operation_canceled", failure<operation_canceled>(), 0x4},
        {"no_such_file_or_directory", failure<no_such_file_or_directory>("/SYS"), 0x20},
        {"invalid_content", failure<invalid_content>(), 0x2000},
        {"disk_full", failure<disk_full>(), 0x1000},
        {"link_lost", failure<link_lost>(), 0x800},
        {"session_expired", failure<session_expired>(), 0x800},
        {"operation_timed_out", failure<operation_timed_out>(), 0x10000},
        {"checksum_failure", failure<checksum_failure>(), 0x8000000},
        {"try_again", failure<try_again>(), 0x2},
        {"wait_for_idling", failure<wait_for_idling>(), 0x2},
        {"device_busy", failure<device_busy>(), 0x2},
        {"invalid_parameter", failure<invalid_parameter>("path"), 0x2},
        {"standard exception", std::make_exception_ptr(std::runtime_error("odd")), 0x2},
    };
    // Each row's failure is raised by the device write of /SYS/A. The answer is the cause bit
    // alone, without the 0x800000 firmware bit of the update tests. Several causes share 0x2, and
    // link_lost and session_expired share 0x800.
    expectOutcomes(op::write, rows, [&] { return flags(copy("SYS")); });

    // While another holder keeps the session, the copy answers 0x80000, the same bit as
    // system_busy.
    SessionHolder other(session);
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(copy("SYS"), 0x80000u);
}

TEST_F(worker_firmware_data_test, a_local_worker_has_no_device_to_copy_to)
{
    QTemporaryDir root;
    addLocal("SYS/A");
    // A worker on a local folder has no device link, so the copy answers 0x2 and sends nothing.
    startLocalWorker(root.path());
    EXPECT_EQ(copy("SYS"), 0x2u);
    EXPECT_TRUE(link.sent_messages().empty());
}
