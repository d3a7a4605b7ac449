// The values that travel with every request and result: the device record,
// the entry tree and the result flags, also through queued connections.
#include <QSignalSpy>
#include <QThread>
#include <gmock/gmock.h>
#include <limits>
#include <memory>
#include <thread>

#include "CPStateFlags.h"
#include "MetaTypes.h"
#include "TCData.h"
#include "TCEntryItem.h"
#include "services/provider/record_receiver.h"
#include "support/qt/QtPrinters.h"
#include "support/hang_limit.hpp"

using VantorLib::TCData;
using VantorLib::TCEntryItem;

namespace {

// Every field except the id and the model is fixed; the firmware argument "3.1.4" is checked again
// after the thread crossing.
TCData deviceRecord(quint64 id, const QString& model)
{
    return TCData(id, QStringLiteral("usb-1"), model, true, QStringLiteral("HID"), QStringLiteral("1.0.0"),
                  QStringLiteral("2.0.0"), QStringLiteral("3.1.4"), QStringLiteral("black"), QStringLiteral("M"),
                  VantorLib::OK);
}

// The child's path is the parent's path plus "/" plus name, and it is appended to the parent;
// constructing with a parent alone does not append, as path_constructor_names_and_types shows.
TCEntryItem* addChild(TCEntryItem& parent, const QString& name)
{
    auto* child = new TCEntryItem(parent.absolutePath() + QLatin1Char('/') + name, &parent);
    parent.appendChild(child);
    return child;
}

// /U with 0 (holding 20150131 with E and DGOAL.BPB) and 1.
std::unique_ptr<TCEntryItem> threeLevelTree()
{
    // The root has no parent, which shape() prints as "-".
    auto root = std::make_unique<TCEntryItem>(QStringLiteral("/U"), nullptr);
    TCEntryItem* user = addChild(*root, QStringLiteral("0"));
    TCEntryItem* day = addChild(*user, QStringLiteral("20150131"));
    addChild(*day, QStringLiteral("E"));
    addChild(*day, QStringLiteral("DGOAL.BPB"));
    addChild(*root, QStringLiteral("1"));
    return root;
}

// Every node below root as "path<parent's path" (the root without parent).
QStringList shape(const TCEntryItem& root)
{
    // Root lines read "path<-"; a copy of a subtree also prints "-" because the copy has no
    // parent.
    const QString parent = root.parent() ? root.parent()->absolutePath() : QStringLiteral("-");
    QStringList lines{root.absolutePath() + QLatin1Char('<') + parent};
    for (int i = 0; i < root.childCount(); ++i) {
        const TCEntryItem* child = root.child(i);
        // Checks each child's back pointer during the walk, so a copy whose children still point
        // into the source fails here.
        EXPECT_EQ(child->parent(), &root) << child->absolutePath().toStdString();
        // Depth-first in child order: threeLevelTree yields "/U<-", "/U/0</U",
        // "/U/0/20150131</U/0", its E and DGOAL.BPB lines, then "/U/1</U".
        lines += shape(*child);
    }
    return lines;
}

}  // namespace

// Equality compares only device ids, so a default record equals any record with id 0.
TEST(tc_data_test, records_are_equal_by_device_id_alone)
{
    EXPECT_TRUE(TCData() == deviceRecord(0, QStringLiteral("Elmra")));
    EXPECT_TRUE(deviceRecord(7, QStringLiteral("A")) == deviceRecord(7, QStringLiteral("B")));
    EXPECT_FALSE(deviceRecord(7, QStringLiteral("A")) == deviceRecord(8, QStringLiteral("A")));

    const TCData record;
    EXPECT_EQ(record.tcState(), VantorLib::TC_NOT_FOUND);
    EXPECT_FALSE(record.isLinkValid());
}

TEST(tc_data_test, device_ids_as_hexadecimal_text)
{
    // Uppercase hex padded to at least eight digits; wider ids keep every digit, up to sixteen for
    // the largest value.
    const std::pair<quint64, const char*> cases[] = {
        {0, "00000000"},
        {0xAB, "000000AB"},
        {VantorLib::LOCAL_DEVICE_DEVICEID, "FFFFFFFE"},
        {0x1234ABCDEFull, "1234ABCDEF"},
        {std::numeric_limits<quint64>::max(), "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        const TCData record = deviceRecord(c.first, QString());
        EXPECT_EQ(record.deviceIdAsHexString(), QLatin1String(c.second));
        // isLocalDevice is true only for LOCAL_DEVICE_DEVICEID, not for other ids with high bits
        // set.
        EXPECT_EQ(record.isLocalDevice(), c.first == VantorLib::LOCAL_DEVICE_DEVICEID) << c.second;
    }
}

TEST(tc_data_test, the_local_record_names_its_folder)
{
    const TCData local = TCData::localDevice(QStringLiteral("/home/a/tc"));
    EXPECT_TRUE(local.isLocalDevice());
    EXPECT_EQ(local.name(), QStringLiteral("/home/a/tc"));
    EXPECT_EQ(local.model(), QStringLiteral("LocalTC"));
    EXPECT_EQ(local.type(), QStringLiteral("Local"));
    EXPECT_TRUE(local.isLinkValid());
    // The local record has a valid link but keeps the default TC_NOT_FOUND state.
    EXPECT_EQ(local.tcState(), VantorLib::TC_NOT_FOUND);
    EXPECT_TRUE(local.firmware().isEmpty());
}

TEST(tc_entry_item_test, path_constructor_names_and_types)
{
    struct Case {
        const char* path;
        const char* name;
        TCEntryItem::EntryType type;
    };
    // A trailing slash or an empty path gives the name "/", a dot in the last segment makes a
    // file, and a bare name without a slash stays a directory.
    const Case cases[] = {
        {"/U/0", "0", TCEntryItem::DirectoryEntry},
        {"/DEVICE.BPB", "DEVICE.BPB", TCEntryItem::FileEntry},
        {"/", "/", TCEntryItem::DirectoryEntry},
        {"", "/", TCEntryItem::DirectoryEntry},
        {"/U/0/", "/", TCEntryItem::DirectoryEntry},
        {"/SYS/dir.d", "dir.d", TCEntryItem::FileEntry},  // a dotted folder counts as a file
        {"/SYS/dir.d/", "/", TCEntryItem::DirectoryEntry},
        {"NAME", "NAME", TCEntryItem::DirectoryEntry},
    };
    TCEntryItem parent(QStringLiteral("/U"), nullptr);
    for (const Case& c : cases) {
        const TCEntryItem item(QString::fromLatin1(c.path), &parent);
        EXPECT_EQ(item.entryName(), QLatin1String(c.name)) << c.path;
        EXPECT_EQ(item.type(), c.type) << c.path;
        EXPECT_EQ(item.absolutePath(), QLatin1String(c.path));
        EXPECT_EQ(item.parent(), &parent);
        EXPECT_EQ(item.size(), 0);
        EXPECT_TRUE(item.modified().isNull() && item.touched().isNull() && item.created().isNull());
    }
    // Passing &parent only sets the back pointer; none of the items were appended.
    EXPECT_EQ(parent.childCount(), 0);
}

TEST(tc_entry_item_test, child_lookups_ignore_case_and_stay_in_range)
{
    TCEntryItem root(QStringLiteral("/"), nullptr);
    for (const char* name : {"DEVICE.BPB", "U", "sys"})
        addChild(root, QLatin1String(name));

    // hasChild returns the child's index, matched case-insensitively on the whole name, or -1;
    // "DEVICE" does not match DEVICE.BPB as a prefix.
    const std::pair<const char*, int> lookups[] = {
        {"device.bpb", 0}, {"DEVICE.BPB", 0}, {"u", 1}, {"SYS", 2}, {"DEVICE", -1}, {"", -1},
    };
    for (const auto& lookup : lookups)
        EXPECT_EQ(root.hasChild(QLatin1String(lookup.first)), lookup.second) << lookup.first;

    // Out-of-range indexes on either side return nullptr rather than failing.
    EXPECT_EQ(root.child(-1), nullptr);
    EXPECT_EQ(root.child(root.childCount()), nullptr);
    // A node without a parent reports index 0.
    EXPECT_EQ(root.indexOfParent(), 0);
    TCEntryItem* sys = root.child(2);
    EXPECT_EQ(sys->indexOfParent(), 2);

    root.removeChild(sys);
    EXPECT_EQ(root.childCount(), 2);
    // After removal the node keeps existing but is no longer found among its old parent's
    // children, so it reports -1.
    EXPECT_EQ(sys->indexOfParent(), -1);
    root.removeChild(sys);  // no longer a child: nothing happens
    EXPECT_EQ(root.childCount(), 2);
    // removeChild only unlinks; the removed node is deleted here by the test.
    delete sys;
}

TEST(tc_entry_item_test, copies_are_deep_and_outlive_their_source)
{
    auto source = threeLevelTree();
    const QStringList expected = shape(*source);

    TCEntryItem* user = source->child(0);
    const TCEntryItem userCopy(*user);
    // Both copies are taken before the source is freed, so their nodes must not point into it.
    const TCEntryItem copy(*source);
    source.reset();

    EXPECT_EQ(shape(copy), expected);
    EXPECT_EQ(copy.parent(), nullptr);
    // Copying an inner node drops its parent link as well.
    EXPECT_EQ(userCopy.parent(), nullptr);
    EXPECT_EQ(userCopy.child(0)->child(1)->entryName(), QStringLiteral("DGOAL.BPB"));
}

TEST(tc_entry_item_test, assignment_replaces_the_children)
{
    TCEntryItem target(QStringLiteral("/old"), nullptr);
    addChild(target, QStringLiteral("a"));
    addChild(target, QStringLiteral("b"));
    auto source = threeLevelTree();

    // The target's old children "a" and "b" are replaced by the source's whole tree.
    target = *source;
    EXPECT_EQ(shape(target), shape(*source));

    target = target;  // unchanged
    EXPECT_EQ(shape(target), shape(*source));

    // A node inside the target's own tree: copied before the old children go.
    target = *target.child(0);
    // The target takes /U/0's path and its one child 20150131, which keeps its two children with
    // their back pointers set to the target's nodes.
    EXPECT_EQ(target.absolutePath(), QStringLiteral("/U/0"));
    ASSERT_EQ(target.childCount(), 1);
    EXPECT_EQ(target.child(0)->childCount(), 2);
    EXPECT_EQ(target.child(0)->parent(), &target);
}

TEST(meta_types_test, records_trees_and_flags_cross_threads_through_string_connections)
{
    // Registers the types so a queued string connection can copy arguments it knows only by their
    // type names.
    VantorLib::registerMetaTypes();
    RecordSender sender;
    RecordReceiver receiver;
    ASSERT_TRUE(QObject::connect(
        &sender, SIGNAL(SIGNAL_result(VantorLib::TCData,VantorLib::TCEntryItem,VantorLib::CPStateFlags)), &receiver,
        SLOT(SLOT_result(VantorLib::TCData,VantorLib::TCEntryItem,VantorLib::CPStateFlags)), Qt::QueuedConnection));
    QSignalSpy received(&receiver, SIGNAL(SIGNAL_received()));

    // Adds a raw bit besides a named flag, to show unnamed bits survive the copy.
    const VantorLib::CPStateFlags flags =
        VantorLib::FILE_OPERATION_FAILED | VantorLib::CPStateFlags(QFlag(0x20000000));
    // Emitting from another thread to a receiver owned by the test thread makes the queued
    // connection copy the arguments into an event.
    std::thread library([&] {
        auto tree = threeLevelTree();
        emit sender.SIGNAL_result(deviceRecord(0x1234ABCD, QStringLiteral("Elmra")), *tree, flags);
        // Changed and freed while the copy waits in the queue.
        addChild(*tree, QStringLiteral("late"));
    });
    // Joined before waiting, so the tree has already been changed and freed by the time the event
    // is delivered.
    library.join();

    // The wait runs the test thread's event loop, which delivers the queued call.
    ASSERT_TRUE(received.wait(test_limits::kHangLimitMs));
    EXPECT_EQ(receiver.record.deviceId(), 0x1234ABCDull);
    EXPECT_EQ(receiver.record.model(), QStringLiteral("Elmra"));
    EXPECT_EQ(receiver.record.firmware(), QStringLiteral("3.1.4"));
    // Matching a fresh tree, without the "late" child, shows the argument was copied at emit time.
    EXPECT_EQ(shape(receiver.tree), shape(*threeLevelTree()));
    EXPECT_EQ(receiver.flags, flags);
    // The slot ran on the test thread that owns the receiver, not on the emitting thread.
    EXPECT_EQ(receiver.thread, QThread::currentThread());
}
