// Folder listings, entry trees, disk space and clean-up. Not available yet:
// each request answers its failure with NOT_IMPLEMENTED at once, so that no
// caller waits for an answer.
#include <limits>

#include "TCWorker.h"

namespace VantorLib {

namespace {

const CPStateFlags kListingNotBuilt = GET_ENTRIES_FAILED | NOT_IMPLEMENTED;
const CPStateFlags kSpaceNotBuilt = GENERAL_ERROR | NOT_IMPLEMENTED;
const qulonglong kUnknownSize = std::numeric_limits<qulonglong>::max();

}  // namespace

void TCWorker::SLOT_getEntries(TCData data, QString)
{
    emit SIGNAL_entriesReceived(data, TCEntryItem(), kListingNotBuilt);
}

void TCWorker::SLOT_getSubdirectories(TCData data, QString)
{
    emit SIGNAL_subdirectoriesReceived(data, QStringList(), kListingNotBuilt);
}

void TCWorker::SLOT_getSubdirectoriesWithoutFile(TCData data, QString, QString)
{
    emit SIGNAL_subdirectoriesReceived(data, QStringList(), kListingNotBuilt);
}

void TCWorker::SLOT_getDailySubdirectoriesWithoutFile(TCData data, QString, QString)
{
    emit SIGNAL_subdirectoriesReceived(data, QStringList(), kListingNotBuilt);
}

void TCWorker::SLOT_getDailyEntries(TCData data, QString)
{
    emit SIGNAL_getDailyEntriesReceived(data, QStringList(), kListingNotBuilt);
}

void TCWorker::SLOT_getCalendarEntries(TCData data, QString, QString, QString)
{
    emit SIGNAL_getCalendarEntriesReceived(data, QStringList(), kListingNotBuilt);
}

void TCWorker::SLOT_getFreeSpace(TCData data)
{
    emit SIGNAL_freeSpaceReceived(data, kUnknownSize, kSpaceNotBuilt);
}

void TCWorker::SLOT_cleanupDisk(TCData data, qulonglong)
{
    emit SIGNAL_cleanupDone(data, kUnknownSize, kSpaceNotBuilt);
}

void TCWorker::SLOT_getTCDirSize(TCData data, QString)
{
    emit SIGNAL_tcDirSizeReceived(data, kUnknownSize, kListingNotBuilt);
}

}  // namespace VantorLib
