// Folder listings and entry trees: byte-ordered trees with every subtree,
// the entry of one path, folders without a file, daily and calendar
// listings with their markers, failures that leave a partial tree, the
// depth bound, and listings of a local folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include <string>
#include <utility>
#include <vector>

#include "services/worker/link_kinds.h"
#include "services/worker/worker_answers.h"
#include "services/worker/worker_fixture.h"
#include "support/qt/QtPrinters.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using VantorLib::TCEntryItem;

namespace {

// Signal texts of the listing answers, in the exact signatures the worker declares.
#define SUBDIRECTORIES SIGNAL(SIGNAL_subdirectoriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags))
#define DAILY_ENTRIES SIGNAL(SIGNAL_getDailyEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags))
#define CALENDAR_ENTRIES \
    SIGNAL(SIGNAL_getCalendarEntriesReceived(VantorLib::TCData,QStringList,VantorLib::CPStateFlags))
#define ENTRIES SIGNAL(SIGNAL_entriesReceived(VantorLib::TCData,VantorLib::TCEntryItem,VantorLib::CPStateFlags))

// A flat listing: the answer's string list and its flags as a raw number, for direct comparison
// with numbers in the tables.
struct Listed {
    QStringList items;
    unsigned flags;
};

// An entry tree with its flags; the root node is held by value.
struct Tree {
    TCEntryItem root;
    unsigned flags;
};

// The requests of the listing slots, on a worker living on the test's
// thread.
class ListingRequests {
public:
    // Virtual, because the class declares a pure virtual and is used as a base.
    virtual ~ListingRequests() = default;

    // Each request queues the slot with this class's request record first, then its own arguments,
    // and returns the answer's argument list; the items sit at position 1 and the flags at 2.
    Listed subdirectories(const QString& rootPath)
    {
        return listed(askWorker(listingWorker(), "SLOT_getSubdirectories", SUBDIRECTORIES, request,
                                Q_ARG(QString, rootPath)));
    }
    Listed subdirectoriesWithout(const QString& rootPath, const QString& fileName)
    {
        return listed(askWorker(listingWorker(), "SLOT_getSubdirectoriesWithoutFile", SUBDIRECTORIES, request,
                                Q_ARG(QString, rootPath), Q_ARG(QString, fileName)));
    }
    Listed dailySubdirectoriesWithout(const QString& rootPath, const QString& fileName)
    {
        return listed(askWorker(listingWorker(), "SLOT_getDailySubdirectoriesWithoutFile", SUBDIRECTORIES, request,
                                Q_ARG(QString, rootPath), Q_ARG(QString, fileName)));
    }
    Listed dailyEntries(const QString& rootPath)
    {
        return listed(askWorker(listingWorker(), "SLOT_getDailyEntries", DAILY_ENTRIES, request,
                                Q_ARG(QString, rootPath)));
    }
    // dateTypes and pattern are passed through unchanged; the tests vary both.
    Listed calendarEntries(const QString& rootPath, const QString& dateTypes, const QString& pattern)
    {
        return listed(askWorker(listingWorker(), "SLOT_getCalendarEntries", CALENDAR_ENTRIES, request,
                                Q_ARG(QString, rootPath), Q_ARG(QString, dateTypes), Q_ARG(QString, pattern)));
    }
    // The tree comes at position 1 of the answer and the flags at 2.
    Tree entries(const QString& rootPath)
    {
        const QVariantList answer =
            askWorker(listingWorker(), "SLOT_getEntries", ENTRIES, request, Q_ARG(QString, rootPath));
        return {answer.value(1).value<TCEntryItem>(), flagsAt(answer, 2)};
    }

    // A record unlike the worker's own: answers carry the request's.
    const VantorLib::TCData request{0x0BADCAFEull, QStringLiteral("request"), QStringLiteral("Elmra"),
                                    true,          QStringLiteral("HID"),     {},
                                    {},            {},                        {},
                                    {},            VantorLib::OK};

protected:
    // Supplied by each fixture, so the device and local tests share these requests.
    virtual QObject* listingWorker() = 0;

private:
    static Listed listed(const QVariantList& answer) { return {answer.value(1).toStringList(), flagsAt(answer, 2)}; }
};

// Converts from UTF-8, so expected lines with non-ASCII names compare equal to the worker's
// QStrings.
QStringList texts(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list << QString::fromUtf8(item);
    return list;
}

// Parameterised on the link kind, so each TEST_P below runs once for every kind that
// ON_BOTH_LINK_KINDS names.
class worker_listings : public WorkerFixture, public ListingRequests, public testing::WithParamInterface<LinkKind> {
protected:
    worker_listings()
    {
        // The link's kind is set before the worker starts, so every request of the test goes over
        // that kind.
        link.set_type(GetParam().type);
        startWorker();
    }

    QObject* listingWorker() override { return worker.get(); }

    // Each file holds that many 'x' bytes, so the size in a tree line equals the given number.
    void addFiles(std::initializer_list<std::pair<const char*, int>> files)
    {
        for (const auto& file : files)
            link.add_file(file.first, std::string(size_t(file.second), 'x'));
    }

    // Tells the link kinds apart by name; some answers differ by kind.
    bool usb() const { return std::string(GetParam().name) == kUsbLink.name; }

    // Counts matching lines over the whole log so far; callers that need one step's lines subtract
    // a count taken before.
    int linesContaining(const QString& text) const { return log.messages().filter(text).size(); }
};

ON_BOTH_LINK_KINDS(worker_listings);

}  // namespace

// The tree is walked depth first, each folder followed by all its contents before its next
// sibling, in plain byte order. Here "10" < "9" < "B.BPB" < "Z" < "_X" < "a.BPB" < the non-ASCII
// name, because '1' < '9' < 'B' < 'Z' < '_' < 'a' and the last name's first byte, 0xC3, is above
// every ASCII byte.
TEST_P(worker_listings, entry_trees_keep_the_devices_byte_order_and_every_subtree)
{
    addFiles({{"/DEVICE.BPB", 10}, {"/T/10/A.BPB", 1}, {"/T/B.BPB", 2}, {"/T/Z/Y/X.BPB", 3}, {"/T/a.BPB", 4},
              {"/T/\xC3\xA9.BPB", 5}});
    // Empty folders added on their own still appear in the tree.
    link.add_directory("/T/9");
    link.add_directory("/T/_X");
    // Each line is kind, full path and size; folders have size 0.
    const QStringList tree = texts({"D /T 0", "D /T/10 0", "F /T/10/A.BPB 1", "D /T/9 0", "F /T/B.BPB 2", "D /T/Z 0",
                                    "D /T/Z/Y 0", "F /T/Z/Y/X.BPB 3", "D /T/_X 0", "F /T/a.BPB 4",
                                    "F /T/\xC3\xA9.BPB 5"});

    const Tree node = entries(QStringLiteral("/T"));
    EXPECT_EQ(node.flags, 0x1u);
    EXPECT_THAT(describeTree(node.root), ElementsAreArray(tree));
    // The root node is named by the last part of its path and has no parent.
    EXPECT_EQ(node.root.entryName(), QStringLiteral("T"));
    EXPECT_EQ(node.root.parent(), nullptr);
    const TCEntryItem* last = node.root.child(node.root.childCount() - 1);
    EXPECT_EQ(last->entryName(), QString::fromUtf8("\xC3\xA9.BPB"));
    // Each of the three times is expected to be the Unix epoch in UTC.
    for (const QDateTime& time : {last->modified(), last->touched(), last->created()})
        EXPECT_EQ(time, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));

    // The whole device: its tree with OK and GET_ENTRIES_FAILED together.
    const Tree device = entries(QStringLiteral("/"));
    EXPECT_EQ(device.flags, 0x4000001u);
    // The device's root lines come first because "/DEVICE.BPB" sorts before "/T"; the "/T" subtree
    // follows unchanged.
    EXPECT_THAT(describeTree(device.root), ElementsAreArray(texts({"D / 0", "F /DEVICE.BPB 10"}) + tree));
}

TEST_P(worker_listings, the_entry_of_a_path_comes_from_a_listing_of_its_parent)
{
    addFiles({{"/DEVICE.BPB", 10}, {"/T/Z/Y/X.BPB", 3}});
    struct Case {
        const char* rootPath;
        unsigned flags;
        QStringList tree;
    };
    // Each row gives the path, the expected flags and the tree lines. Names are matched ignoring
    // case, but the node keeps the device's spelling "/T/Z". A path whose parent is missing
    // answers with the parent's own empty node.
    const Case cases[] = {
        {"/T/Z", 0x1, texts({"D /T/Z 0", "D /T/Z/Y 0", "F /T/Z/Y/X.BPB 3"})},
        {"/T/z", 0x1, texts({"D /T/Z 0", "D /T/Z/Y 0", "F /T/Z/Y/X.BPB 3"})},  // names compare ignoring case
        {"/DEVICE.BPB", 0x1, texts({"F /DEVICE.BPB 10"})},
        {"DEVICE.BPB", 0x1, texts({"F /DEVICE.BPB 10"})},  // taken from the root, as the device library does
        {"/T/", 0x4000002, texts({"D  0"})},               // no child named "": an empty node
        {"/T/W", 0x4000002, texts({"D  0"})},
        {"/Q/R", 0x4000020, texts({"D /Q 0"})},  // the parent is missing: its node, empty
    };
    for (const Case& c : cases) {
        // Taken before each row, so only the row's own "No child was found." lines are counted.
        const int missingChildLines = linesContaining(QStringLiteral("No child was found."));
        const Tree node = entries(QLatin1String(c.rootPath));
        EXPECT_EQ(node.flags, c.flags) << c.rootPath;
        EXPECT_THAT(describeTree(node.root), ElementsAreArray(c.tree)) << c.rootPath;
        // Only the rows whose parent exists but has no such child log that line, exactly once; a
        // missing parent fails without it.
        EXPECT_EQ(linesContaining(QStringLiteral("No child was found.")) - missingChildLines,
                  c.flags == 0x4000002 ? 1 : 0)
            << c.rootPath;
    }
}

TEST_P(worker_listings, subdirectories_leave_out_folders_that_hold_the_file)
{
    addFiles({{"/S/A/ID.BPB", 1}, {"/S/B/X.BPB", 1}, {"/S/C/ID.BPB/Y.BPB", 1}, {"/S/F.BPB", 1}});
    link.add_directory("/S/D");
    link.add_directory("/E");
    struct Case {
        const char* rootPath;
        const char* fileName;  // null: all subdirectories
        QStringList folders;
        unsigned flags;
    };
    // "id.bpb" still drops A, since file names compare ignoring case. F.BPB is a file and never
    // appears. An empty name leaves out no folder, and an empty folder answers OK with nothing
    // listed.
    const Case cases[] = {
        {"/S", nullptr, texts({"A", "B", "C", "D"}), 0x1},
        {"/S", "id.bpb", texts({"B", "C", "D"}), 0x1},  // a folder named ID.BPB is no file
        {"/S", "", texts({"A", "B", "C", "D"}), 0x1},
        {"/E", nullptr, {}, 0x1},
        {"/E", "ID.BPB", {}, 0x1},
        {"/missing", nullptr, {}, 0x4000020},
        {"/missing", "ID.BPB", {}, 0x4000020},
    };
    for (const Case& c : cases) {
        const QString rootPath = QLatin1String(c.rootPath);
        const Listed answer = c.fileName ? subdirectoriesWithout(rootPath, QLatin1String(c.fileName))
                                         : subdirectories(rootPath);
        EXPECT_EQ(answer.flags, c.flags) << c.rootPath << " " << (c.fileName ? c.fileName : "-");
        EXPECT_THAT(answer.items, ElementsAreArray(c.folders)) << c.rootPath;
    }
    // No case logs a line about flags, not even the failing ones.
    EXPECT_THAT(log.messages().filter(QStringLiteral("CPStateFlag")), IsEmpty());
}

TEST_P(worker_listings, listing_a_file_path_answers_what_the_link_says)
{
    addFiles({{"/DEVICE.BPB", 10}});
    // Scripts how this link kind answers a listing of a file path.
    GetParam().listingOfAFile(link, "/DEVICE.BPB");
    const Listed answer = subdirectories(QStringLiteral("/DEVICE.BPB"));
    // A USB link answers false with nothing listed; the network link refuses.
    EXPECT_EQ(answer.flags, usb() ? 0x1u : 0x4000002u);
    EXPECT_THAT(answer.items, IsEmpty());
    // Only the network link's refusal logs an exception line.
    EXPECT_EQ(linesContaining(QStringLiteral("Operation not permitted exception thrown.")), usb() ? 0 : 1);
}

TEST_P(worker_listings, daily_folders_without_a_file)
{
    addFiles({{"/U/0/20150131/E/101530/ROUTE.GZB", 1},
              {"/U/0/20150131/E/111111/ID.BPB", 1},
              {"/U/0/20150131/ACT/ID.BPB", 1},
              {"/U/0/20150201/LIVE/120000/SAMPLES.GZB", 1},
              {"/U/0/20150202/act/A.BPB", 1},
              {"/U/0/20150230/ACT/A.BPB", 1},
              {"/U/0/S/E/X/A.BPB", 1}});
    struct Case {
        const char* rootPath;
        const char* fileName;
        QStringList items;
        unsigned flags;
    };
    // "[YYYYMMDD]" stands for each day folder. A folder after it is matched by the end of its
    // name, ignoring case, so "LIVE" counts as "E" and "act" as "ACT", and the result spells it as
    // the pattern does. 20150230 is not taken as a day, and "S" is no date. Row 2 drops
    // 20150131/ACT because it holds ID.BPB, which leaves only 20150202/ACT.
    const Case cases[] = {
        // Every folder of a day whose name ends in E or e, named as the pattern spells it.
        {"/U/0/[YYYYMMDD]/E/[SUBDIR]", "ID.BPB", texts({"20150131/E/101530", "20150201/E/120000"}), 0x1},
        {"/U/0/[YYYYMMDD]/ACT", "ID.BPB", texts({"20150202/ACT"}), 0x1},
        {"/U/0/[YYYYMMDD]/ACT", "", texts({"20150131/ACT", "20150202/ACT"}), 0x1},
        {"/U/9/[YYYYMMDD]/ACT", "", {}, 0x4000020},
        {"/U/0/[YYYYMMDD]", "ID.BPB", {}, 0x30},  // the marker must be followed by "/"
        {"/U/0/[yyyymmdd]/ACT", "ID.BPB", {}, 0x30},
    };
    for (const Case& c : cases) {
        // Counted so that the rows the worker refuses can show they sent nothing to the link.
        const int callsBefore = int(link.calls().size());
        const Listed answer = dailySubdirectoriesWithout(QLatin1String(c.rootPath), QLatin1String(c.fileName));
        EXPECT_EQ(answer.flags, c.flags) << c.rootPath;
        EXPECT_THAT(answer.items, ElementsAreArray(c.items)) << c.rootPath;
        // A pattern the worker cannot read is refused before any device access, and it logs the
        // pattern as given.
        if (c.flags == 0x30) {
            EXPECT_EQ(int(link.calls().size()), callsBefore) << c.rootPath;  // no device access
            EXPECT_EQ(log.messages().last(),
                      QStringLiteral(" ERROR: No daily \"YYYYMMDD\" folder name in root dir exist: ") +
                          QLatin1String(c.rootPath));
        }
    }
}

TEST_P(worker_listings, daily_entries_name_each_day_and_everything_below_it)
{
    addFiles({{"/U/0/20150131/ACT/ID.BPB", 1}, {"/U/0/20150131/DGOAL.BPB", 1}, {"/U/0/S/PREFS.BPB", 1},
              {"/U/0/UDB.BPB", 1}});
    link.add_directory("/U/0/20150201");
    link.add_directory("/U/0/20150231");
    // Each day folder is named, followed by every file below it relative to /U/0; folders inside a
    // day are not named themselves. 20150201 is empty but still named, 20150231 is not taken as a
    // day, and "S" and "UDB.BPB" are not days.
    const QStringList days = texts({"20150131", "20150131/ACT/ID.BPB", "20150131/DGOAL.BPB", "20150201"});
    struct Case {
        const char* rootPath;
        QStringList entries;
        unsigned flags;
    };
    const Case cases[] = {
        {"/U/0/[YYYYMMDD]/", days, 0x1},
        {"/U/0/[YYYYMMDD]/ACT/[SUBDIR]", days, 0x1},  // what follows the marker changes nothing
        {"/U/0/[YYYYMMDD]", {}, 0x30},
        {"/U/7/[YYYYMMDD]/", {}, 0x4000020},
    };
    for (const Case& c : cases) {
        const Listed answer = dailyEntries(QLatin1String(c.rootPath));
        EXPECT_EQ(answer.flags, c.flags) << c.rootPath;
        EXPECT_THAT(answer.items, ElementsAreArray(c.entries)) << c.rootPath;
    }
}

TEST_P(worker_listings, calendar_entries_below_daily_and_weekly_folders)
{
    addFiles({{"/U/0/20150131/ACT/ID.BPB", 1}, {"/U/0/20150131/DGOAL.BPB", 1}, {"/U/0/201553/WGOAL.BPB", 1},
              {"/U/0/201553/E/X.BPB", 1}, {"/U/0/201554/BAD.BPB", 1}, {"/U/0/S/PREFS.BPB", 1}});
    link.add_directory("/U/0/20150201");
    struct Case {
        const char* dateTypes;
        const char* pattern;
        QStringList entries;
        unsigned flags;
    };
    // Date types may be separated by a comma or a space. The pattern is a regular expression
    // searched in each relative path, so "GOAL" matches DGOAL and WGOAL, and "/E/|^2015013"
    // selects both 20150131 files and 201553/E/X.BPB. 201554 is not taken as a week. Only files
    // are listed, and the empty day 20150201 adds nothing.
    const Case cases[] = {
        {"YYYYMMDD", "", texts({"20150131/ACT/ID.BPB", "20150131/DGOAL.BPB"}), 0x1},
        {"YYYYWW", "", texts({"201553/E/X.BPB", "201553/WGOAL.BPB"}), 0x1},
        {"YYYYMMDD,YYYYWW", "GOAL", texts({"20150131/DGOAL.BPB", "201553/WGOAL.BPB"}), 0x1},
        {"YYYYMMDD YYYYWW", "/E/|^2015013", texts({"20150131/ACT/ID.BPB", "20150131/DGOAL.BPB", "201553/E/X.BPB"}),
         0x1},
        {"YYYYWW", "goal", {}, 0x1},  // case-sensitive by default
        {"yyyymmdd", "", {}, 0x30},
        {"YYYYMMDD", "(", {}, 0x4008000},  // a pattern that is no regular expression
    };
    for (const Case& c : cases) {
        const Listed answer =
            calendarEntries(QStringLiteral("/U/0"), QLatin1String(c.dateTypes), QLatin1String(c.pattern));
        EXPECT_EQ(answer.flags, c.flags) << c.dateTypes << " " << c.pattern;
        EXPECT_THAT(answer.items, ElementsAreArray(c.entries)) << c.dateTypes << " " << c.pattern;
    }
    // Logged once, by the row with lower-case date types; the other failing row does not add this
    // line.
    EXPECT_EQ(linesContaining(QStringLiteral(
                  " ERROR: No daily \"YYYYMMDD\" or weekly \"YYYYWW\" folder name in root dir exist: /U/0")),
              1);
}

TEST_P(worker_listings, leading_folders_are_removed_as_plain_text)
{
    // As regular expressions, "(1)" and "+" would not match themselves.
    addFiles({{"/U/A(1)+/20150131/DGOAL.BPB", 1}, {"/U/A(1)+/201553/WGOAL.BPB", 1}});
    // The answers start at the day or week folder, with the leading "/U/A(1)+" cut off as written.
    EXPECT_THAT(dailyEntries(QStringLiteral("/U/A(1)+/[YYYYMMDD]/")).items,
                ElementsAre(QStringLiteral("20150131"), QStringLiteral("20150131/DGOAL.BPB")));
    EXPECT_THAT(calendarEntries(QStringLiteral("/U/A(1)+"), QStringLiteral("YYYYMMDD YYYYWW"), QString()).items,
                ElementsAre(QStringLiteral("20150131/DGOAL.BPB"), QStringLiteral("201553/WGOAL.BPB")));
}

TEST_P(worker_listings, a_failure_deep_in_the_tree_leaves_what_came_before_it)
{
    addFiles({{"/A/X.BPB", 1}, {"/DEVICE.BPB", 10}, {"/U/0/20150131/DGOAL.BPB", 1},
              {"/U/0/20150201/ACT/ID.BPB", 1}, {"/Z.BPB", 1}});
    // Fails the listing fetch of that one folder with link_lost.
    link.fail_next_at(op::fetch, "/U/0/20150201", std::make_exception_ptr(kelvo::link_lost()));
    const Tree device = entries(QStringLiteral("/"));
    EXPECT_EQ(device.flags, 0x4000800u);
    // The root's entries come in byte order /A, /DEVICE.BPB, /U, /Z.BPB. The tree keeps what came
    // before /U; /U, including its day already read, and /Z.BPB after it are gone.
    EXPECT_THAT(describeTree(device.root), ElementsAre("D / 0", "D /A 0", "F /A/X.BPB 1", "F /DEVICE.BPB 10"));
    // Logged once, where it happened; the outer folders only pass it on.
    EXPECT_EQ(linesContaining(QStringLiteral("Link lost exception thrown.")), 1);

    link.fail_next_at(op::fetch, "/U/0/20150201", std::make_exception_ptr(kelvo::operation_timed_out()));
    const Listed days = dailyEntries(QStringLiteral("/U/0/[YYYYMMDD]/"));
    // A daily listing keeps no partial result: the items are empty, and the flags follow the
    // exception, timed out here.
    EXPECT_EQ(days.flags, 0x4010000u);
    EXPECT_THAT(days.items, IsEmpty());
}

TEST_P(worker_listings, a_session_held_elsewhere_fails_every_listing_at_once)
{
    addFiles({{"/U/0/20150131/DGOAL.BPB", 1}});
    SessionHolder other(session);
    ASSERT_TRUE(other.holding());
    // Every listing answers these same flags without waiting for the lock.
    const unsigned busy = 0x4080000;
    EXPECT_EQ(subdirectories(QStringLiteral("/U/0")).flags, busy);
    EXPECT_EQ(subdirectoriesWithout(QStringLiteral("/U/0"), QStringLiteral("ID.BPB")).flags, busy);
    EXPECT_EQ(dailySubdirectoriesWithout(QStringLiteral("/U/0/[YYYYMMDD]/ACT"), QStringLiteral("ID.BPB")).flags, busy);
    EXPECT_EQ(dailyEntries(QStringLiteral("/U/0/[YYYYMMDD]/")).flags, busy);
    EXPECT_EQ(calendarEntries(QStringLiteral("/U/0"), QStringLiteral("YYYYMMDD"), QString()).flags, busy);
    const Tree node = entries(QStringLiteral("/U/0/20150131"));
    EXPECT_EQ(node.flags, busy);
    // The entry request answers the empty node of the parent folder, as the entry of a path is
    // read from its parent's listing.
    EXPECT_THAT(describeTree(node.root), ElementsAre("D /U/0 0"));
    // Nothing at all reached the link.
    EXPECT_TRUE(link.calls().empty());
}

TEST_P(worker_listings, folders_nested_without_end_end_the_listing_at_64_levels)
{
    // Builds "/N" followed by 65 "/d" levels.
    std::string deepest = "/N";
    for (int level = 1; level <= 65; ++level)
        deepest += "/d";
    link.add_directory(deepest);
    link.add_directory("/A");
    // Drops the last "/d", which leaves the path of level 64.
    const std::string level64 = deepest.substr(0, deepest.size() - 2);

    // 64 levels below the listed folder are read; the 65th is not.
    const Listed deep = subdirectories(QStringLiteral("/N"));
    EXPECT_EQ(deep.flags, 0x4000002u);
    EXPECT_THAT(deep.items, IsEmpty());
    EXPECT_EQ(log.messages().filter(QStringLiteral("Folders nested deeper than 64 levels")).value(0),
              QStringLiteral(" ERROR: Folders nested deeper than 64 levels, the listing stops at: ") +
                  QString::fromStdString(deepest));
    // The last folder read is level 64; its child, the 65th level, is seen but not read, and the
    // whole listing fails with nothing listed.
    EXPECT_EQ(link.sent_messages().back().path, level64);

    const Tree device = entries(QStringLiteral("/"));
    EXPECT_EQ(device.flags, 0x4000002u);
    // In byte order /A comes before /N, so the device tree keeps /A and stops where /N fails.
    EXPECT_THAT(describeTree(device.root), ElementsAre("D / 0", "D /A 0"));

    // With the 65th level gone, the nesting is exactly 64 levels and the listing succeeds.
    link.remove(deepest);
    const Listed allowed = subdirectories(QStringLiteral("/N"));
    EXPECT_EQ(allowed.flags, 0x1u);
    EXPECT_THAT(allowed.items, ElementsAre(QStringLiteral("d")));
}

namespace {

class worker_local_listings : public WorkerFixture, public ListingRequests {
protected:
    worker_local_listings()
    {
        // A local tree under a temporary root: two day files, a hidden file and an empty folder S.
        addFile("U/0/20150131/DGOAL.BPB", 12);
        addFile("U/0/20150131/ACT/ID.BPB", 3);
        addFile("U/0/.hidden", 1);
        QDir(root.path()).mkpath(QStringLiteral("U/0/S"));
        // A link back up the tree: followed, it would list for ever.
        QFile::link(root.path() + QStringLiteral("/U"), root.path() + QStringLiteral("/U/0/loop"));
        // A link from inside the root to a folder outside it.
        QFile::link(outside.path(), root.path() + QStringLiteral("/U/out"));
        startLocalWorker(root.path());
    }

    QObject* listingWorker() override { return worker.get(); }

    // Creates the parent folders, then writes `size` 'x' bytes. A failed open ends only this
    // helper, not the constructor that calls it.
    void addFile(const QString& path, int size)
    {
        const QString full = root.path() + QLatin1Char('/') + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
    }

    QTemporaryDir outside;
    QTemporaryDir root;
};

}  // namespace

TEST_F(worker_local_listings, a_local_folder_is_listed_below_the_root_path)
{
    // Entry paths are answered relative to the root path, as on a device.
    const Tree day = entries(QStringLiteral("/U/0/20150131"));
    EXPECT_EQ(day.flags, 0x1u);
    // In the file system's own order; a folder's size is the file system's.
    QStringList lines = describeTree(day.root).mid(1);
    // Sorted, since a local folder is listed in the file system's order. The folder line is
    // checked only by its start, because its size is the file system's.
    lines.sort();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("D /U/0/20150131/ACT "))) << lines.at(0).toStdString();
    EXPECT_THAT(lines.mid(1), ElementsAre(QStringLiteral("F /U/0/20150131/ACT/ID.BPB 3"),
                                          QStringLiteral("F /U/0/20150131/DGOAL.BPB 12")));
    const QFileInfo file(root.path() + QStringLiteral("/U/0/20150131/DGOAL.BPB"));
    // hasChild gives the child's index, which child() turns into the node.
    const TCEntryItem* goal = day.root.child(day.root.hasChild(QStringLiteral("DGOAL.BPB")));
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->modified(), file.lastModified());

    QStringList folders = subdirectories(QStringLiteral("/U/0")).items;
    folders.sort();
    EXPECT_THAT(folders, ElementsAre(QStringLiteral("20150131"), QStringLiteral("S")));  // no link, nothing hidden

    const Listed days = dailyEntries(QStringLiteral("/U/0/[YYYYMMDD]/"));
    EXPECT_EQ(days.flags, 0x1u);
    EXPECT_EQ(days.items.value(0), QStringLiteral("20150131"));
    // The day plus its two files makes 3 items; only the first is fixed, since the order of the
    // files follows the file system.
    EXPECT_EQ(days.items.size(), 3);

    const Listed whole = subdirectories(QStringLiteral("/"));
    EXPECT_EQ(whole.flags, 0x1u);
    // "/" lists the root path itself, whose only folder is U.
    EXPECT_THAT(whole.items, ElementsAre(QStringLiteral("U")));

    const Listed missing = subdirectories(QStringLiteral("/missing"));
    // Unlike a device, a missing local folder answers OK with an empty list, and the link stays
    // untouched.
    EXPECT_EQ(missing.flags, 0x1u);
    EXPECT_THAT(missing.items, IsEmpty());
    EXPECT_TRUE(link.calls().empty());
}

TEST_F(worker_local_listings, a_local_path_may_not_climb_out_of_the_root_path)
{
    // Three paths climb above the root with "..", and "/U/out" is a link leading outside it. Each
    // is refused with the same flags, and the log names the path as given.
    for (const char* path : {"/..", "/U/../..", "/U/0/../../../etc", "/U/out"}) {
        const Listed answer = subdirectories(QLatin1String(path));
        EXPECT_EQ(answer.flags, 0x4000002u) << path;
        EXPECT_THAT(answer.items, IsEmpty()) << path;
        EXPECT_EQ(log.messages().last(),
                  QStringLiteral(" ERROR: Refused to list a folder outside the root folder: ") + QLatin1String(path));
    }
}
