// Disk space and clean-up: the device's free bytes and fragment size, the
// room an entry tree takes in whole fragments, and making room by deleting
// the oldest daily folders of the device's users.
#include <limits>

#include "Common.h"
#include "FolderNames.h"
#include "Logger.h"
#include "TCWorker.h"
#include "kelvo/session.hpp"

namespace VantorLib {

namespace {

// A free space, fragment size or folder size that could not be read.
const quint64 kUnknownSize = std::numeric_limits<quint64>::max();
const QString kUsersFolder = QStringLiteral("/U");

// size in whole fragments plus one more; a fragment size of 0 rounds nothing.
quint64 roundedUp(quint64 size, quint64 fragmentSize)
{
    return fragmentSize == 0 ? size : (size / fragmentSize + 1) * fragmentSize;
}

// One value read from the device under the worker's frame; the unknown
// value in local mode or when the device library fails (logged).
template <class Read>
quint64 deviceValue(TCWorker& worker, Read read)
{
    if (!worker.getSession())
        return kUnknownSize;
    quint64 value = kUnknownSize;
    worker.runOperation(FailureTable::causes(), [&](kelvo::session& session) { value = read(session); });
    return value;
}

// The daily folders that go, oldest first user by user, and the room they
// free.
struct RoomPlan {
    QStringList folders;
    quint64 room = 0;
};

RoomPlan planRoom(TCWorker& worker, const TCEntryItem& users, quint64 fragmentSize, quint64 needed, quint64 free)
{
    RoomPlan plan;
    for (int i = 0; i < users.childCount(); ++i) {
        const TCEntryItem* user = users.child(i);
        if (user->type() != TCEntryItem::DirectoryEntry)
            continue;
        for (int j = 0; j < user->childCount(); ++j) {
            TCEntryItem* day = user->child(j);
            if (day->type() != TCEntryItem::DirectoryEntry || !FolderNames::isDaily(day->entryName()))
                continue;
            // The tree's size is whole fragments already: this adds the
            // daily folder's own fragment.
            plan.room += roundedUp(worker.getTCEntrySize(day, fragmentSize), fragmentSize);
            plan.folders << day->absolutePath();
            if (plan.room + free > needed)
                return plan;
        }
    }
    return plan;
}

}  // namespace

// --- helpers ---

quint64 TCWorker::getFreeSpace()
{
    return deviceValue(*this, [](kelvo::session& session) { return quint64(session.disk_free().bytes_free()); });
}

quint64 TCWorker::getFragmentSize()
{
    return deviceValue(*this, [](kelvo::session& session) { return quint64(session.disk_free().fragment_size()); });
}

quint64 TCWorker::cleanupDisk(quint64 requiredBytes)
{
    return deviceValue(*this, [requiredBytes](kelvo::session& session) {
        return quint64(session.cleanup_disk(requiredBytes).bytes_free());
    });
}

quint64 TCWorker::getTCEntrySize(TCEntryItem* item, quint64 fragmentSize)
{
    if (item->type() == TCEntryItem::FileEntry)
        return quint64(item->size());
    quint64 size = 0;
    for (int i = 0; i < item->childCount(); ++i) {
        TCEntryItem* child = item->child(i);
        if (child->type() == TCEntryItem::FileEntry)
            size += roundedUp(quint64(child->size()), fragmentSize);
        else if (child->type() == TCEntryItem::DirectoryEntry)
            size += fragmentSize + getTCEntrySize(child, fragmentSize);
    }
    return size;
}

CPStateFlags TCWorker::makeRoomFor(quint64 needed, quint64 free)
{
    const quint64 fragmentSize = getFragmentSize();
    if (fragmentSize == kUnknownSize) {
        // Sizes rounded to an unknown fragment would be meaningless: better
        // no room than deleting a user's days for nothing.
        Logger::write(QStringLiteral(" ERROR: The device's fragment size is unknown: no daily folder is deleted."));
        return DISK_FULL;
    }
    TCEntryItem users(kUsersFolder, nullptr);
    const bool listed = getEntries(&users).testFlag(OK);
    const RoomPlan plan = listed ? planRoom(*this, users, fragmentSize, needed, free) : RoomPlan();
    if (plan.room + free < needed)
        return DISK_FULL;
    CPStateFlags result;
    for (const QString& folder : plan.folders)
        result |= deleteEntry(folder, kelvo::entry::directory);
    Common::logStateFlags(result);
    return result;
}

// --- requests ---

void TCWorker::SLOT_getFreeSpace(TCData data)
{
    emit SIGNAL_freeSpaceReceived(data, getFreeSpace(), OK);
}

void TCWorker::SLOT_cleanupDisk(TCData data, qulonglong requiredBytes)
{
    emit SIGNAL_cleanupDone(data, cleanupDisk(requiredBytes), OK);
}

void TCWorker::SLOT_getTCDirSize(TCData data, QString rootPath)
{
    TCEntryItem root(rootPath, nullptr);
    const CPStateFlags listed = getEntries(&root);
    if (listed.testFlag(OK))
        emit SIGNAL_tcDirSizeReceived(data, getTCEntrySize(&root, 0), OK);
    else
        emit SIGNAL_tcDirSizeReceived(data, kUnknownSize, listed | GET_ENTRIES_FAILED);
}

}  // namespace VantorLib
