// Device file operations: their answers and flags for every handled
// exception (network-style) and false answer (USB-style), a busy or departed
// session, and the removals' cause bits.
#include <QFile>

#include "Common.h"
#include "DeviceFileSink.h"
#include "services/worker/link_kinds.h"
#include "services/worker/operation_fixture.h"

using testing::ElementsAre;
using VantorLib::CPStateFlags;

namespace {

// Write answers carry the byte count at index 1 and the flags at 2; merge, folder and removal
// answers carry only flags, at index 1.
#define FILE_READ SIGNAL(SIGNAL_fileRead(VantorLib::TCData,QByteArray,VantorLib::CPStateFlags))
#define FILE_WROTE SIGNAL(SIGNAL_fileWrote(VantorLib::TCData,qlonglong,VantorLib::CPStateFlags))
#define FILE_MERGED SIGNAL(SIGNAL_fileMerged(VantorLib::TCData,VantorLib::CPStateFlags))
#define DIRECTORY_CREATED SIGNAL(SIGNAL_directoryCreated(VantorLib::TCData,VantorLib::CPStateFlags))
#define FILE_REMOVED SIGNAL(SIGNAL_fileRemoved(VantorLib::TCData,VantorLib::CPStateFlags))
#define DIRECTORY_REMOVED SIGNAL(SIGNAL_directoryRemoved(VantorLib::TCData,VantorLib::CPStateFlags))
#define ENTRY_REMOVED SIGNAL(SIGNAL_entryRemoved(VantorLib::TCData,VantorLib::CPStateFlags))
#define ENTRIES_REMOVED SIGNAL(SIGNAL_entriesRemoved(VantorLib::TCData,VantorLib::CPStateFlags))

// The fixture's only device file; its folders /U and /U/0 are added before it.
const QString kFile = QStringLiteral("/U/0/A.BPB");
// The explicit length 4 keeps the embedded zero byte, which the C-string constructor alone would
// cut off at.
const QByteArray kBytes("\x08\x02\x00\x10", 4);

class worker_device_files_test : public OperationFixture {
protected:
    worker_device_files_test()
    {
        link.add_directory("/U");
        link.add_directory("/U/0");
        link.add_file(kFile.toStdString(), kBytes.toStdString());
        // The device tree is complete before the worker starts.
        startWorker();
    }

    QVariantList read(const QString& file)
    {
        return answerOf(FILE_READ, [&] { worker->SLOT_readFile(request, file); });
    }
    QVariantList write(const QString& file, const QByteArray& bytes)
    {
        return answerOf(FILE_WROTE, [&] { worker->SLOT_writeFile(request, file, bytes); });
    }
    // Writes an offline file from a local source path to the device; its flags sit at index 2,
    // after the byte count.
    CPStateFlags writeOffline(const QString& source, const QString& file)
    {
        return flagsAt(answerOf(FILE_WROTE, [&] { worker->SLOT_writeOfflineFileToTC(request, source, file, kBytes); }),
                       2);
    }
    CPStateFlags merge(const QString& file, const QByteArray& bytes)
    {
        return flagsAt(answerOf(FILE_MERGED, [&] { worker->SLOT_mergeFile(request, file, bytes); }), 1);
    }
    CPStateFlags create(const QString& path)
    {
        return flagsAt(answerOf(DIRECTORY_CREATED, [&] { worker->SLOT_createDirectory(request, path); }), 1);
    }
    CPStateFlags removeFile(const QString& path)
    {
        return flagsAt(answerOf(FILE_REMOVED, [&] { worker->SLOT_removeFile(request, path); }), 1);
    }
    CPStateFlags removeDirectory(const QString& path)
    {
        return flagsAt(answerOf(DIRECTORY_REMOVED, [&] { worker->SLOT_removeDirectory(request, path); }), 1);
    }
    CPStateFlags removeEntry(const QString& path)
    {
        return flagsAt(answerOf(ENTRY_REMOVED, [&] { worker->SLOT_removeEntry(request, path); }), 1);
    }
    CPStateFlags removeEntries(const QStringList& paths)
    {
        return flagsAt(answerOf(ENTRIES_REMOVED, [&] { worker->SLOT_removeEntries(request, paths); }), 1);
    }
};

}  // namespace

TEST_F(worker_device_files_test, read_answers_the_whole_file_and_logs_nothing)
{
    const QVariantList answer = read(kFile);
    // The answer echoes the request's TCData, compared by model.
    EXPECT_EQ(answer.value(0).value<VantorLib::TCData>().model(), request.model());
    EXPECT_EQ(answer.value(1).toByteArray(), kBytes);
    EXPECT_EQ(flagsAt(answer, 2), CPStateFlags(VantorLib::OK));
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(worker_device_files_test, read_failures_answer_no_data)
{
    // Reads answer 0x12 for every failure row and always return an empty byte array.
    expectOutcomes(op::read, fileOperationRows(0x12, 0x12, 0x12), [&] {
        const QVariantList answer = read(kFile);
        EXPECT_TRUE(answer.value(1).toByteArray().isEmpty());
        return flagsAt(answer, 2);
    });
    // A path the library refuses, before the link is asked.
    EXPECT_EQ(flagsAt(read(QString()), 2), flags(0x12));
}

// A device that streams a file without end: the read stops at the ceiling
// with a clear line, answers no data, and the next read is not cancelled.
TEST_F(worker_device_files_test, a_read_that_never_ends_stops_at_the_ceiling)
{
    // Only the next read streams without end; later reads get the stored bytes.
    link.stream_without_end_next();
    const QVariantList answer = read(kFile);
    EXPECT_TRUE(answer.value(1).toByteArray().isEmpty());
    EXPECT_EQ(flagsAt(answer, 2), flags(0x12));
    // The link streamed no more than DeviceFileSink::kDeviceFileCeiling bytes before the read
    // stopped.
    EXPECT_LE(link.endless_streamed(), std::uint64_t(VantorLib::DeviceFileSink::kDeviceFileCeiling));
    // The line names the path and the ceiling in bytes and appears exactly once; on failure the
    // whole log is printed.
    EXPECT_EQ(log.messages().filter(QStringLiteral(" ERROR: Read stopped: the device file /U/0/A.BPB is larger than "
                                                   "268435456 bytes, more than any file of a training computer."))
                  .size(),
              1)
        << log.messages().join('\n').toStdString();
    // A later read of the same file returns its four bytes, so the stopped read left nothing
    // pending.
    EXPECT_EQ(read(kFile).value(1).toByteArray(), kBytes);
}

TEST_F(worker_device_files_test, a_missing_device_file_is_logged_with_its_cause_and_flags)
{
    const QVariantList answer = read(QStringLiteral("/U/0/NONE.BPB"));
    // A missing file answers 0x30. The log shows the exception, the path and then both flag names,
    // FILE_OR_DIR_NOT_FOUND and FILE_OPERATION_FAILED.
    EXPECT_EQ(flagsAt(answer, 2), flags(0x30));
    EXPECT_THAT(log.messages(), ElementsAre(QStringLiteral(" ERROR: No such file or directory exception thrown."),
                                            QStringLiteral(" ERROR: Path '/U/0/NONE.BPB' do not exists."),
                                            QStringLiteral("CPStateFlag: FILE_OR_DIR_NOT_FOUND"),
                                            QStringLiteral("CPStateFlag: FILE_OPERATION_FAILED")));
}

TEST_F(worker_device_files_test, write_stores_the_bytes_and_counts_them)
{
    // A write to a new path creates the file, and the answered count equals the bytes sent.
    QVariantList answer = write(QStringLiteral("/U/0/B.BPB"), kBytes);
    EXPECT_EQ(link.file("/U/0/B.BPB"), kBytes.toStdString());
    EXPECT_EQ(answer.value(1).toLongLong(), kBytes.size());
    EXPECT_EQ(flagsAt(answer, 2), CPStateFlags(VantorLib::OK));

    // An empty write keeps the existing file but empties it and counts 0 bytes.
    answer = write(kFile, QByteArray());
    EXPECT_TRUE(link.has_file(kFile.toStdString()));
    EXPECT_EQ(link.file(kFile.toStdString()), "");
    EXPECT_EQ(answer.value(1).toLongLong(), 0);
    EXPECT_EQ(flagsAt(answer, 2), CPStateFlags(VantorLib::OK));
}

TEST_F(worker_device_files_test, write_failures_count_no_bytes)
{
    // Writes answer 0x2010, 0x12 and 0x1010 for the three row groups, and always count 0 bytes.
    expectOutcomes(op::write, fileOperationRows(0x2010, 0x12, 0x1010), [&] {
        const QVariantList answer = write(kFile, kBytes);
        EXPECT_EQ(answer.value(1).toLongLong(), 0);
        return flagsAt(answer, 2);
    });
}

TEST_F(worker_device_files_test, merge_appends_and_fails_as_write_does)
{
    // The two bytes land after the existing four. Failures then map exactly as for write.
    EXPECT_EQ(merge(kFile, QByteArray("\x18\x03", 2)), CPStateFlags(VantorLib::OK));
    EXPECT_EQ(link.file(kFile.toStdString()), (kBytes + QByteArray("\x18\x03", 2)).toStdString());
    expectOutcomes(op::merge, fileOperationRows(0x2010, 0x12, 0x1010), [&] { return merge(kFile, kBytes); });
}

TEST_F(worker_device_files_test, create_makes_the_folder_with_single_slashes)
{
    // Doubled slashes collapse, so /U//1 creates /U/1.
    EXPECT_EQ(create(QStringLiteral("/U//1")), CPStateFlags(VantorLib::OK));
    EXPECT_TRUE(link.has_directory("/U/1"));
    // A path without a leading slash is taken from the root.
    EXPECT_EQ(create(QStringLiteral("U/2")), CPStateFlags(VantorLib::OK));
    EXPECT_TRUE(link.has_directory("/U/2"));
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST_F(worker_device_files_test, create_answers_an_existing_folder_by_the_kind_of_link)
{
    // A false answer, as a USB link gives for an existing folder, answers 0x90 and logs
    // FILE_OPERATION_FAILED and DIRECTORY_EXISTS.
    link.answer_false_next(op::create);
    EXPECT_EQ(create(QStringLiteral("/U/0")), flags(0x90));
    EXPECT_THAT(log.messages(), ElementsAre(QStringLiteral("Directory already exists!"),
                                            QStringLiteral("CPStateFlag: FILE_OPERATION_FAILED"),
                                            QStringLiteral("CPStateFlag: DIRECTORY_EXISTS")));

    // A thrown directory_exists, as from a network link, answers only 0x12, without the exists
    // bit.
    link.fail_next(op::create, failure<kelvo::directory_exists>("/U/0"));
    EXPECT_EQ(create(QStringLiteral("/U/0")), flags(0x12));
}

TEST_F(worker_device_files_test, create_failures_and_paths_the_library_refuses)
{
    // Folder creation answers 0x8010 for the second row group, the same flags the refused paths
    // below answer.
    expectOutcomes(op::create, fileOperationRows(0x12, 0x8010, 0x1010), [&] { return create(QStringLiteral("/U/1")); });
    // An empty path and the relative ./x are refused with 0x8010.
    for (const QString& path : {QString(), QStringLiteral("./x")})
        EXPECT_EQ(create(path), flags(0x8010)) << path.toStdString();
}

TEST_F(worker_device_files_test, removals_answer_by_slot)
{
    EXPECT_EQ(removeFile(kFile), CPStateFlags(VantorLib::OK));
    EXPECT_FALSE(link.has_file(kFile.toStdString()));

    // A USB link answers false for a missing entry; the network link throws.
    EXPECT_EQ(removeFile(kFile), flags(0x12));
    // The false answer logs the path after "Failed remove: ".
    EXPECT_EQ(log.messages().value(0), QStringLiteral("Failed remove: /U/0/A.BPB"));
    kNetworkLink.nothingToRemove(link, kFile.toStdString());
    // A missing file on the network-style link answers 0x30, as a missing read does.
    EXPECT_EQ(removeFile(kFile), flags(0x30));

    struct Case {
        const char* slot;
        std::function<CPStateFlags()> remove;
        unsigned refused;
        unsigned cancelled;
    };
    // removeEntry answers the bare 0x4 when cancelled, while file and folder removal add 0x10 to
    // it.
    const Case cases[] = {
        {"removeFile", [&] { return removeFile(kFile); }, 0x12, 0x14},
        {"removeDirectory", [&] { return removeDirectory(QStringLiteral("/U/0")); }, 0x12, 0x14},
        {"removeEntry", [&] { return removeEntry(kFile); }, 0x12, 0x4},
    };
    for (const Case& c : cases) {
        // Each false answer and each failure is armed for the next removal only, so each call in
        // the loop uses up one.
        link.answer_false_next(op::remove);
        EXPECT_EQ(c.remove(), flags(c.refused)) << c.slot;
        link.fail_next(op::remove, failure<kelvo::operation_canceled>());
        EXPECT_EQ(c.remove(), flags(c.cancelled)) << c.slot;
    }
}

TEST_F(worker_device_files_test, each_removal_contributes_its_cause_bit_alone)
{
    using namespace kelvo;
    // Through removeEntries each failure gives only its cause bit, without the 0x10 the single
    // removals add. checksum_failure gives 0x8000000 here, not the 0x8000010 of the clock slots.
    const std::vector<Outcome> causes{
        {"try_again", failure<try_again>(), 0x100000},
        {"wait_for_idling", failure<wait_for_idling>(), 0x200000},
        {"device_busy", failure<device_busy>(), 0x40000},
        {"system_busy", failure<system_busy>(), 0x80000},
        {"operation_canceled", failure<operation_canceled>(), 0x4},
        {"no_such_file_or_directory", failure<no_such_file_or_directory>("/U/0"), 0x20},
        {"no_such_user", failure<no_such_user>(0u), 0x20},
        {"link_lost", failure<link_lost>(), 0x800},
        {"session_expired", failure<session_expired>(), 0x800},
        {"operation_timed_out", failure<operation_timed_out>(), 0x10000},
        {"checksum_failure", failure<checksum_failure>(), 0x8000000},
        {"invalid_content", failure<invalid_content>(), 0x2},
        {"invalid_parameter", failure<invalid_parameter>("path"), 0x2},
        {"disk_full", failure<disk_full>(), 0x2},
        {"not_implemented", failure<not_implemented>(), 0x2},
        {"standard exception", std::make_exception_ptr(std::runtime_error("disk on fire")), 0x2},
    };
    expectOutcomes(op::remove, causes, [&] { return removeEntries({kFile}); });
}

TEST_F(worker_device_files_test, remove_entries_tries_every_entry_and_joins_the_causes)
{
    // A second file gives the list two entries.
    link.add_file("/U/0/B.BPB", "b");
    // Refused by a USB link, then removed: the failure does not stop the list.
    link.answer_false_next(op::remove);
    // The refusal hits the first entry, so kFile stays while B.BPB goes. The answer 0x3 joins the
    // refused entry's 0x2 with 0x1.
    EXPECT_EQ(removeEntries({kFile, QStringLiteral("/U/0/B.BPB")}), flags(0x3));
    EXPECT_FALSE(link.has_file("/U/0/B.BPB"));
    EXPECT_TRUE(link.has_file(kFile.toStdString()));

    // Missing on a network link, then removed.
    kNetworkLink.nothingToRemove(link, "/U/0/B.BPB");
    // The missing entry's 0x20 joins with 0x1 into 0x21, and the later entry is still removed.
    EXPECT_EQ(removeEntries({QStringLiteral("/U/0/B.BPB"), kFile}), flags(0x21));
    EXPECT_FALSE(link.has_file(kFile.toStdString()));

    const int before = log.messages().size();
    // An empty list answers no bits and logs nothing.
    EXPECT_EQ(removeEntries({}), flags(0));
    EXPECT_TRUE(messagesSince(before).isEmpty());
}

TEST_F(worker_device_files_test, a_busy_or_departed_session_fails_every_slot_at_once)
{
    // The offline write reads a local file under the device's offline data path, so one is written
    // first.
    const QString source = VantorLib::Common::getDeviceOfflineDataPath(kDeviceId) + QStringLiteral("/map.bin");
    QFile stored(source);
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write(kBytes);
    stored.close();

    struct Case {
        const char* slot;
        std::function<CPStateFlags()> run;
        // The expected flags per state: every slot adds 0x10 to the cause bit except
        // removeEntries.
        unsigned busy;
        unsigned expired;
    };
    const Case cases[] = {
        {"readFile", [&] { return flagsAt(read(kFile), 2); }, 0x80010, 0x810},
        {"writeFile", [&] { return flagsAt(write(kFile, kBytes), 2); }, 0x80010, 0x810},
        {"writeOfflineFileToTC", [&] { return writeOffline(source, kFile); }, 0x80010, 0x810},
        {"mergeFile", [&] { return merge(kFile, kBytes); }, 0x80010, 0x810},
        {"createDirectory", [&] { return create(QStringLiteral("/U/1")); }, 0x80010, 0x810},
        {"removeFile", [&] { return removeFile(kFile); }, 0x80010, 0x810},
        {"removeDirectory", [&] { return removeDirectory(QStringLiteral("/U/0")); }, 0x80010, 0x810},
        {"removeEntry", [&] { return removeEntry(kFile); }, 0x80010, 0x810},
        {"removeEntries", [&] { return removeEntries({kFile}); }, 0x80000, 0x800},
    };
    {
        SessionHolder other(session);
        ASSERT_TRUE(other.holding());
        for (const Case& c : cases) {
            const int before = log.messages().size();
            EXPECT_EQ(c.run(), flags(c.busy)) << c.slot;
            // For each slot, the first new log line is the system-busy exception.
            EXPECT_EQ(messagesSince(before).value(0), QStringLiteral(" ERROR: System busy exception thrown."))
                << c.slot;
        }
    }
    worker->getSession()->nullify();
    for (const Case& c : cases) {
        const int before = log.messages().size();
        EXPECT_EQ(c.run(), flags(c.expired)) << c.slot;
        EXPECT_EQ(messagesSince(before).value(0), QStringLiteral(" ERROR: Session expired exception thrown."))
            << c.slot;
    }
    // No slot reached the link, busy or departed.
    EXPECT_TRUE(link.calls().empty());
}
