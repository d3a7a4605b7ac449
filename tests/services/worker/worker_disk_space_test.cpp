// Disk space and clean-up: free bytes and fragment size from the device,
// entry trees measured in whole fragments, folder sizes, and room made by
// deleting the oldest daily folders, user by user.
#include <gmock/gmock.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "services/worker/link_kinds.h"
#include "services/worker/worker_answers.h"
#include "services/worker/worker_fixture.h"
#include "support/protoc_runner.hpp"
#include "support/qt/QtPrinters.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using VantorLib::TCEntryItem;

namespace {

// Each answer carries a 64-bit count at index 1 and the flags at 2, which sizedAnswer unpacks.
#define FREE_SPACE SIGNAL(SIGNAL_freeSpaceReceived(VantorLib::TCData,qulonglong,VantorLib::CPStateFlags))
#define CLEANUP_DONE SIGNAL(SIGNAL_cleanupDone(VantorLib::TCData,qulonglong,VantorLib::CPStateFlags))
#define DIR_SIZE SIGNAL(SIGNAL_tcDirSizeReceived(VantorLib::TCData,qulonglong,VantorLib::CPStateFlags))

// The largest quint64 is the value answered when free space or a size cannot be learned.
const quint64 kUnknown = std::numeric_limits<quint64>::max();
// Query id of the device's clean-up request.
const int kCleanupQuery = 10;

struct Sized {
    quint64 value;
    unsigned flags;
};

Sized sizedAnswer(const QVariantList& answer)
{
    return {answer.value(1).toULongLong(), flagsAt(answer, 2)};
}

TCEntryItem* addNode(TCEntryItem& parent, const QString& name, int type, qint64 size)
{
    // The child's absolute path is the parent's path, a '/', then the name.
    auto* node = new TCEntryItem(name, TCEntryItem::EntryType(type), parent.absolutePath() + QLatin1Char('/') + name,
                                 {}, {}, {}, size, &parent);
    parent.appendChild(node);
    return node;
}

class worker_disk_space : public WorkerFixture {
protected:
    Sized freeSpace() { return sizedAnswer(askWorker(worker.get(), "SLOT_getFreeSpace", FREE_SPACE, record)); }
    Sized cleanup(quint64 required)
    {
        return sizedAnswer(
            askWorker(worker.get(), "SLOT_cleanupDisk", CLEANUP_DONE, record, Q_ARG(qulonglong, required)));
    }
    Sized dirSize(const QString& rootPath)
    {
        return sizedAnswer(askWorker(worker.get(), "SLOT_getTCDirSize", DIR_SIZE, record, Q_ARG(QString, rootPath)));
    }

    // Only the length of the content matters, so the file is filled with 'x'.
    void addFile(const std::string& path, int size) { link.add_file(path, std::string(size_t(size), 'x')); }

    // What the device was asked to remove since the given count of calls.
    std::vector<std::string> removedSince(size_t from) const
    {
        std::vector<std::string> removed;
        const auto sent = link.sent_messages();
        // Starting at from lets a loop look at one case's removals at a time.
        for (size_t i = from; i < sent.size(); ++i) {
            if (sent[i].op == op::remove)
                removed.push_back(sent[i].path);
        }
        return removed;
    }
};

}  // namespace

TEST_F(worker_disk_space, an_entry_tree_takes_whole_fragments_and_one_more_per_file_and_folder)
{
    startWorker();
    TCEntryItem folder(QStringLiteral("/U/0/20150101"), nullptr);
    for (qint64 size : {0, 100, 4096, 5000})
        addNode(folder, QStringLiteral("F%1.BPB").arg(size), TCEntryItem::FileEntry, size);
    addNode(folder, QStringLiteral("EMPTY"), TCEntryItem::DirectoryEntry, 0);
    TCEntryItem nested(QStringLiteral("/U/0/20150102"), nullptr);
    TCEntryItem* act = addNode(nested, QStringLiteral("ACT"), TCEntryItem::DirectoryEntry, 512);
    addNode(*act, QStringLiteral("A.BPB"), TCEntryItem::FileEntry, 8192);
    addNode(nested, QStringLiteral("ODD"), 3, 777);  // neither file nor folder: takes no room
    TCEntryItem file(QStringLiteral("/U/0/20150101/F.BPB"), nullptr);

    struct Case {
        TCEntryItem* item;
        quint64 fragmentSize;
        quint64 size;
    };
    // A file takes size / fragmentSize + 1 whole fragments (integer division), and a child folder
    // takes one fragment before its contents. At 1000 bytes, 0 gives 1000, 4096 gives 5000 and
    // 5000 gives 6000. With size 0, files count their plain size and folders nothing, so ACT's own
    // 512 is not counted.
    const Case cases[] = {
        {&folder, 4096, 4096 + 4096 + 8192 + 8192 + 4096},  // 28672
        {&folder, 1000, 1000 + 1000 + 5000 + 6000 + 1000},
        {&folder, 1, 1 + 101 + 4097 + 5001 + 1},
        {&folder, 0, 0 + 100 + 4096 + 5000},           // no rounding; a folder adds nothing itself
        {&nested, 4096, 4096 + 3 * 4096},              // a file of exactly 2 fragments takes 3
        {&nested, 0, 8192},
    };
    for (const Case& c : cases)
        EXPECT_EQ(worker->getTCEntrySize(c.item, c.fragmentSize), c.size)
            << c.item->absolutePath().toStdString() << " " << c.fragmentSize;

    // A file node answers its own size, unrounded.
    TCEntryItem sized(QStringLiteral("F.BPB"), TCEntryItem::FileEntry, QStringLiteral("/F.BPB"), {}, {}, {},
                            5000, nullptr);
    // A root file item answers its own size, whatever the fragment size, even kUnknown.
    for (quint64 fragmentSize : {0ull, 1ull, 4096ull, quint64(kUnknown)})
        EXPECT_EQ(worker->getTCEntrySize(&sized, fragmentSize), 5000u);
    // An item built from a path alone, with no children, measures 0.
    EXPECT_EQ(worker->getTCEntrySize(&file, 4096), 0u);
}

TEST_F(worker_disk_space, free_space_comes_from_the_device_or_is_unknown)
{
    startWorker();
    // Free bytes are the fragment size times the free fragments: 4096 * 7 = 28672.
    link.set_disk_space(kelvo::disk_space(4096, 1000, 7));
    EXPECT_EQ(worker->getFreeSpace(), 28672u);
    EXPECT_EQ(worker->getFragmentSize(), 4096u);
    const Sized answer = freeSpace();
    EXPECT_EQ(answer.value, 28672u);
    EXPECT_EQ(answer.flags, 0x1u);

    struct Failure {
        const char* label;
        std::exception_ptr thrown;
        const char* line;
    };
    const Failure failures[] = {
        {"link lost", std::make_exception_ptr(kelvo::link_lost()), " ERROR: Link lost exception thrown."},
        {"not implemented", std::make_exception_ptr(kelvo::not_implemented()),
         " ERROR: Not implemented exception thrown."},
        {"other", std::make_exception_ptr(std::runtime_error("no disk")),
         " ERROR: Std exception thrown. Message: no disk"},
    };
    for (const Failure& f : failures) {
        link.fail_next(op::disk_free, f.thrown);
        // Any failure of the disk query makes the fragment size kUnknown.
        EXPECT_EQ(worker->getFragmentSize(), kUnknown) << f.label;
        link.fail_next(op::disk_free, f.thrown);
        const Sized failed = freeSpace();  // the failure shows only in the value and the log
        EXPECT_EQ(failed.value, kUnknown) << f.label;
        EXPECT_EQ(failed.flags, 0x1u) << f.label;
        // The failure is logged once per call: once for getFragmentSize and once for the
        // free-space slot.
        EXPECT_EQ(log.messages().filter(QLatin1String(f.line)).size(), 2) << f.label;
    }

    SessionHolder other(session);
    ASSERT_TRUE(other.holding());
    // A busy session answers kUnknown as well.
    EXPECT_EQ(freeSpace().value, kUnknown);
}

TEST_F(worker_disk_space, the_device_cleans_up_for_the_bytes_asked)
{
    startWorker();
    link.script_query(kCleanupQuery, 0,
                      protoc_runner::encode("kftp_response.proto", "protocol.PbKFtpDiskSpaceResult",
                                            "fragment_size: 4096 total_fragments: 1000 free_fragments: 9"));
    const Sized answer = cleanup(123456);
    // The answer is the device's free space after the clean-up, 4096 * 9 = 36864, not the 123456
    // bytes asked.
    EXPECT_EQ(answer.value, 36864u);
    EXPECT_EQ(answer.flags, 0x1u);
    const auto sent = link.sent_messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_THAT(protoc_runner::decode("kftp_request.proto", "protocol.PbKFtpCleanupDiskSpaceParams", sent[0].bytes).out,
                testing::HasSubstr("required_bytes: 123456"));

    // A timed-out clean-up answers kUnknown with the same 0x1.
    link.fail_next(op::query, std::make_exception_ptr(kelvo::operation_timed_out()));
    const Sized failed = cleanup(1);
    EXPECT_EQ(failed.value, kUnknown);
    EXPECT_EQ(failed.flags, 0x1u);
}

TEST_F(worker_disk_space, a_local_worker_knows_no_free_space)
{
    startLocalWorker(QStringLiteral("/nonexistent"));
    // A local worker has no device, so every value is kUnknown and nothing is logged.
    EXPECT_EQ(freeSpace().value, kUnknown);
    EXPECT_EQ(freeSpace().flags, 0x1u);
    EXPECT_EQ(cleanup(1).value, kUnknown);
    EXPECT_EQ(worker->getFragmentSize(), kUnknown);
    EXPECT_TRUE(log.messages().isEmpty());
}

namespace {

class worker_disk_space_on_links : public worker_disk_space, public testing::WithParamInterface<LinkKind> {
protected:
    worker_disk_space_on_links()
    {
        // The link kind is set before startWorker, so the worker starts on that kind.
        link.set_type(GetParam().type);
        startWorker();
    }

    bool usb() const { return std::string(GetParam().name) == kUsbLink.name; }

    // With fragments of 1000 bytes, user 0's days take 3000 and 6000 bytes
    // after rounding, user 1's older day 2000.
    void addUserDays()
    {
        // Fragments are 1000 bytes and 2 are free, so 2000 bytes are free. Each day folder counts
        // one fragment for itself: 20150101 is 1000 + 2000 for 1500 bytes, 20150102 is 1000 + 1000
        // for ACT + 1000 + 3000, and 20140101 is 1000 + 1000 for its empty file.
        link.set_disk_space(kelvo::disk_space(1000, 100, 2));
        addFile("/U/0/20150101/A.BPB", 1500);
        addFile("/U/0/20150102/ACT/B.BPB", 100);
        addFile("/U/0/20150102/C.BPB", 2999);
        // S, UDB.BPB and /U/UDB.BPB are no daily folders; the clean-up cases check that they stay.
        addFile("/U/0/S/PREFS.BPB", 5000);
        addFile("/U/0/UDB.BPB", 5000);
        addFile("/U/1/20140101/X.BPB", 0);
        addFile("/U/UDB.BPB", 5000);
    }
};

// Instantiates every TEST_P below once per link kind.
ON_BOTH_LINK_KINDS(worker_disk_space_on_links);

}  // namespace

TEST_P(worker_disk_space_on_links, a_folder_measures_the_exact_bytes_of_its_files)
{
    addFile("/D/A.BPB", 10);
    addFile("/D/S/B.BPB", 20);
    addFile("/DEVICE.BPB", 10);
    struct Case {
        const char* rootPath;
        quint64 size;
        unsigned flags;
    };
    // First, as the USB link's scripted answer is its next listing's: for a
    // file, a USB link lists nothing; the network link refuses.
    GetParam().listingOfAFile(link, "/DEVICE.BPB");
    // /D sums exact bytes, 10 + 20 = 30, unrounded; /missing answers kUnknown with 0x4000020 on
    // both kinds.
    const Case cases[] = {
        {"/DEVICE.BPB", usb() ? 0 : kUnknown, usb() ? 0x1u : 0x4000002u},
        {"/D", 30, 0x1},
        {"/missing", kUnknown, 0x4000020},
    };
    for (const Case& c : cases) {
        const Sized answer = dirSize(QLatin1String(c.rootPath));
        EXPECT_EQ(answer.value, c.size) << c.rootPath;
        EXPECT_EQ(answer.flags, c.flags) << c.rootPath;
    }
}

TEST_P(worker_disk_space_on_links, room_is_made_from_the_oldest_days_user_by_user)
{
    struct Case {
        quint64 needed;
        quint64 free;
        unsigned flags;
        std::vector<std::string> deleted;
    };
    const Case cases[] = {
        {4000, 2000, 0x1, {"/U/0/20150101"}},                    // 2000 + 3000 is above 4000
        {10000, 2000, 0x1, {"/U/0/20150101", "/U/0/20150102"}},  // 5000 is not, 11000 is
        // Every day together frees exactly what is needed: enough.
        {13000, 2000, 0x1, {"/U/0/20150101", "/U/0/20150102", "/U/1/20140101"}},
        {13001, 2000, 0x1000, {}},  // not even every day would do: nothing goes
        {20000, 2000, 0x1000, {}},
    };
    for (const Case& c : cases) {
        addUserDays();
        // Counting first limits removedSince to this case.
        const size_t before = link.sent_messages().size();
        EXPECT_EQ(unsigned(int(worker->makeRoomFor(c.needed, c.free))), c.flags) << c.needed;
        // Whole day folders go, oldest first within a user and user 0 before user 1, although user
        // 1's day is older.
        EXPECT_THAT(removedSince(before), ElementsAreArray(c.deleted)) << c.needed;
        for (const std::string& day : c.deleted)
            EXPECT_FALSE(link.has_directory(day)) << day;
        for (const char* kept : {"/U/0/S/PREFS.BPB", "/U/0/UDB.BPB", "/U/UDB.BPB"})
            EXPECT_TRUE(link.has_file(kept)) << kept;
    }
    // No case logs anything, not even the ones that delete nothing.
    EXPECT_THAT(log.messages(), IsEmpty());
}

TEST_P(worker_disk_space_on_links, a_refused_removal_is_logged_and_the_others_still_count)
{
    addUserDays();
    GetParam().nothingToRemove(link, "/U/0/20150101");
    const unsigned flags = unsigned(int(worker->makeRoomFor(10000, 2000)));
    // A USB link answers false ("Failed remove: "), the network link finds nothing there.
    EXPECT_EQ(flags, usb() ? 0x3u : 0x21u);
    // After the refused first day, the second is still removed.
    EXPECT_FALSE(link.has_directory("/U/0/20150102"));
    const QStringList lines = log.messages();
    EXPECT_EQ(lines.contains(QStringLiteral("Failed remove: /U/0/20150101")), usb());
    EXPECT_EQ(lines.contains(QStringLiteral(" ERROR: No such file or directory exception thrown.")), !usb());
    EXPECT_TRUE(lines.contains(usb() ? QStringLiteral("CPStateFlag: GENERAL_ERROR")
                                     : QStringLiteral("CPStateFlag: FILE_OR_DIR_NOT_FOUND")));
}

TEST_P(worker_disk_space_on_links, nothing_is_deleted_without_a_fragment_size_or_a_listing)
{
    struct Case {
        const char* label;
        std::function<void()> fail;
        const char* line;
    };
    const Case cases[] = {
        {"fragment size unknown",
         [this] { link.fail_next(op::disk_free, std::make_exception_ptr(kelvo::link_lost())); },
         " ERROR: The device's fragment size is unknown: no daily folder is deleted."},
        {"listing failed",
         [this] { link.fail_next_at(op::fetch, "/U/1", std::make_exception_ptr(kelvo::operation_canceled())); },
         " ERROR: Operation canceled exception thrown."},
    };
    for (const Case& c : cases) {
        addUserDays();
        c.fail();
        const size_t before = link.sent_messages().size();
        // Even in the listing case, where user 0's days alone would cover 10000 (2000 + 3000 +
        // 6000 = 11000), the failed listing of /U/1 keeps every folder.
        EXPECT_EQ(unsigned(int(worker->makeRoomFor(10000, 2000))), 0x1000u) << c.label;
        EXPECT_THAT(removedSince(before), IsEmpty()) << c.label;
        EXPECT_TRUE(log.messages().contains(QLatin1String(c.line))) << c.label;
    }
    const size_t before = link.sent_messages().size();
    SessionHolder other(session);
    ASSERT_TRUE(other.holding());
    // A busy session answers 0x1000 and sends no message at all.
    EXPECT_EQ(unsigned(int(worker->makeRoomFor(10000, 2000))), 0x1000u);
    EXPECT_EQ(link.sent_messages().size(), before);
}
