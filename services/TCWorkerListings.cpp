// Folder listings and entry trees: the device's or a local folder's whole
// tree below a path, the name tests of dated folders, and the listing
// requests built on them.
#include <QRegularExpression>
#include <memory>
#include <string>

#include "Common.h"
#include "ConfinedPath.h"
#include "FolderNames.h"
#include "LockedSession.h"
#include "Logger.h"
#include "TCWorker.h"
#include "kelvo/exceptions.hpp"
#include "kelvo/session.hpp"

namespace VantorLib {

namespace {

// The split point of dated root paths; splitAtDateMarker accepts a root only where this marker is
// followed by "/", so a root that ends in the marker is refused.
const QString kDateMarker = QStringLiteral("/[YYYYMMDD]");
// Within the text after the date marker, this marker asks for each entry below the matched folder
// to be tested instead of the folder itself.
const QString kSubfolderMarker = QStringLiteral("/[SUBDIR]");
// Date types are found with contains(), so a dateTypes text holding both names selects daily and
// weekly folders alike.
const QString kDailyType = QStringLiteral("YYYYMMDD");
const QString kWeeklyType = QStringLiteral("YYYYWW");
// A root path without its date marker, or a date type that names no kind
// of dated folder.
const CPStateFlags kNoDatedFolders = FILE_OPERATION_FAILED | FILE_OR_DIR_NOT_FOUND;
// A device that nests folders without end must not exhaust the stack: the
// listing fails below this many levels under the listed folder.
const int kMaxFolderDepth = 64;

void logError(const QString& text)
{
    Logger::write(QStringLiteral(" ERROR: ") + text);
}

// Counts the ancestors up to the top item, which has depth 0; an item under top → a → b has depth
// 3.
int depthOf(const TCEntryItem* item)
{
    int depth = 0;
    for (const TCEntryItem* above = item->parent(); above; above = above->parent())
        ++depth;
    return depth;
}

// Whether the local folder path (the root folder followed by a path that
// comes from a page) is the root folder or lies below it, links followed.
bool staysInRoot(const QString& rootPath, const QString& folder)
{
    // Empty when rootPath does not exist, and then only ConfinedPath::isBelow decides; the
    // equality test lets the root itself be listed, e.g. rootPath + "/" from an item whose path is
    // "/".
    const QString root = QFileInfo(rootPath).canonicalFilePath();
    return ConfinedPath::isBelow(rootPath, folder) ||
           (!root.isEmpty() && QFileInfo(folder).canonicalFilePath() == root);
}

QDateTime deviceTime(std::int64_t milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

// The new item's times are modified, touched and created, in that order, all read as UTC
// milliseconds; the caller hands it on to a parent.
TCEntryItem* deviceNode(const kelvo::entry& entry, TCEntryItem::EntryType type, const std::string& path,
                        TCEntryItem* parent)
{
    return new TCEntryItem(QString::fromStdString(entry.name()), type, QString::fromStdString(path),
                           deviceTime(entry.modified()), deviceTime(entry.touched()), deviceTime(entry.created()),
                           qint64(entry.size()), parent);
}

TCEntryItem* localNode(const QFileInfo& info, TCEntryItem::EntryType type, const QString& path, TCEntryItem* parent)
{
    // The second time is the last read time, matching the touched slot of device items.
    return new TCEntryItem(info.fileName(), type, path, info.lastModified(), info.lastRead(), info.birthTime(),
                           info.size(), parent);
}

// Tests only direct children, only file entries, and ignores case, so "A.TXT" matches "a.txt";
// nested files are not seen.
bool holdsFile(const TCEntryItem* item, const QString& name)
{
    for (int i = 0; i < item->childCount(); ++i) {
        const TCEntryItem* child = item->child(i);
        if (child->type() == TCEntryItem::FileEntry && child->entryName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A childless item is a leaf, so empty folders appear as well as files, while a folder with
// children never appears itself.
void collectLeaves(const TCEntryItem* item, QStringList& out)
{
    if (item->childCount() == 0) {
        out << item->absolutePath();
        return;
    }
    for (int i = 0; i < item->childCount(); ++i)
        collectLeaves(item->child(i), out);
}

QStringList leavesBelow(const TCEntryItem* item)
{
    QStringList leaves;
    collectLeaves(item, leaves);
    return leaves;
}

// path without its leading folder text and "/", taken as plain text.
QString belowFolder(const QString& path, const QString& folder)
{
    // The "/" is part of the prefix, so folder "/A" turns "/A/B/c" into "B/c" but leaves "/AB/c"
    // whole.
    const QString prefix = folder + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

// A root path such as "/U/0/[YYYYMMDD]/E/[SUBDIR]": the folder before the
// date marker and the text after it.
struct DatedRoot {
    // False when the root path has no date marker followed by "/"; base and rest are then empty.
    bool valid = false;
    QString base;
    QString rest;
};

DatedRoot splitAtDateMarker(const QString& rootPath)
{
    DatedRoot dated;
    if (!rootPath.contains(kDateMarker + QLatin1Char('/'))) {
        logError(QStringLiteral("No daily \"%1\" folder name in root dir exist: %2").arg(kDailyType, rootPath));
        return dated;
    }
    // Splits at every marker but keeps only the first two parts, so any text after a second marker
    // is dropped; "/U/0/[YYYYMMDD]/E/[SUBDIR]" gives base "/U/0" and rest "/E/[SUBDIR]".
    const QStringList parts = rootPath.split(kDateMarker);
    dated.valid = true;
    dated.base = parts.at(0);
    dated.rest = parts.at(1);
    return dated;
}

// The day/sub or day/sub/name items of the daily folders below root whose
// folder sub (the text after the date marker) lacks fileName.
QStringList dailyFoldersWithoutFile(const TCEntryItem& root, const QString& rest, const QString& fileName)
{
    // The subfolder marker counts only after the first character: rest "/E/[SUBDIR]" finds it at
    // index 2 and tests each entry, while rest "/[SUBDIR]" finds it at 0 and tests the folder.
    const bool eachEntry = rest.indexOf(kSubfolderMarker) >= 1;
    QString sub = rest.startsWith(QLatin1Char('/')) ? rest.mid(1) : rest;
    // "/E/[SUBDIR]" becomes "E"; an empty sub lets every folder of a day pass the endsWith test.
    sub.remove(kSubfolderMarker);
    QStringList items;
    for (int i = 0; i < root.childCount(); ++i) {
        const TCEntryItem* day = root.child(i);
        if (!day->isFolder() || !FolderNames::isDaily(day->entryName()))
            continue;
        for (int j = 0; j < day->childCount(); ++j) {
            const TCEntryItem* folder = day->child(j);
            // A suffix test ignoring case, so sub "E" also accepts a folder named "XE".
            if (!folder->isFolder() || !folder->entryName().endsWith(sub, Qt::CaseInsensitive))
                continue;
            // The listed item is built from sub, not from the matched folder's own name.
            const QString item = day->entryName() + QLatin1Char('/') + sub;
            if (!eachEntry) {
                if (!holdsFile(folder, fileName))
                    items << item;
                continue;
            }
            // Every child is tested, files too; a child with no children never holds the file and
            // so is always listed.
            for (int k = 0; k < folder->childCount(); ++k) {
                if (!holdsFile(folder->child(k), fileName))
                    items << item + QLatin1Char('/') + folder->child(k)->entryName();
            }
        }
    }
    return items;
}

// Each daily folder's name followed by the paths of everything below it,
// relative to base.
QStringList dailyEntries(const TCEntryItem& root, const QString& base)
{
    QStringList entries;
    for (int i = 0; i < root.childCount(); ++i) {
        const TCEntryItem* day = root.child(i);
        if (!day->isFolder() || !FolderNames::isDaily(day->entryName()))
            continue;
        entries << day->entryName();
        // leavesBelow on a childless day would return the day's own path, listing the day a second
        // time.
        if (day->childCount() == 0)
            continue;
        for (const QString& path : leavesBelow(day))
            entries << belowFolder(path, base);
    }
    return entries;
}

bool isDated(const TCEntryItem* folder, const QString& dateTypes)
{
    const QString name = folder->entryName();
    return (dateTypes.contains(kDailyType) && FolderNames::isDaily(name)) ||
           (dateTypes.contains(kWeeklyType) && FolderNames::isWeekly(name));
}

// The paths below the dated folders of root, relative to rootPath, that
// filter matches anywhere.
QStringList calendarEntries(const TCEntryItem& root, const QString& rootPath, const QString& dateTypes,
                            const QRegularExpression& filter)
{
    QStringList entries;
    for (int i = 0; i < root.childCount(); ++i) {
        const TCEntryItem* folder = root.child(i);
        // Empty dated folders are skipped for the same reason: their only leaf would be the folder
        // itself.
        if (!folder->isFolder() || !isDated(folder, dateTypes) || folder->childCount() == 0)
            continue;
        for (const QString& path : leavesBelow(folder)) {
            const QString relative = belowFolder(path, rootPath);
            // The match is unanchored, so the pattern may hit any part of the relative path, and
            // an empty pattern accepts every path.
            if (filter.match(relative).hasMatch())
                entries << relative;
        }
    }
    return entries;
}

CPStateFlags answerOf(CPStateFlags listed)
{
    // The listing's flags pass unchanged when OK is set; otherwise GET_ENTRIES_FAILED is added to
    // them.
    return listed.testFlag(OK) ? listed : listed | GET_ENTRIES_FAILED;
}

// Lists folder, logs the listing's flags and answers what build makes of
// the tree, or an empty list with the listing's cause and GET_ENTRIES_FAILED.
template <class Build, class Answer>
void answerFromListing(TCWorker& worker, const QString& folder, Build build, Answer answer)
{
    // A stack root with no parent, so depths in the listing count from here.
    TCEntryItem root(folder, nullptr);
    const CPStateFlags listed = worker.getEntries(&root);
    Common::logStateFlags(listed);
    // build runs only on a good listing; a failed one answers an empty list.
    answer(listed.testFlag(OK) ? build(root) : QStringList(), answerOf(listed));
}

}  // namespace

// --- trees ---

CPStateFlags TCWorker::getEntries(TCEntryItem* item)
{
    if (_local) {
        // _rootPath is the local root, so "/data" with an item path "/U/0" lists "/data/U/0".
        const QString folder = _rootPath + item->absolutePath();
        if (!staysInRoot(_rootPath, folder)) {
            logError(QStringLiteral("Refused to list a folder outside the root folder: ") + item->absolutePath());
            // Refused before any listing; answerOf adds GET_ENTRIES_FAILED for the callers that
            // use it.
            return GENERAL_ERROR;
        }
        QDir dir(folder);
        return fetchLocalEntries(item, dir);
    }
    kelvo::path path(item->absolutePath().toStdString());
    return fetchTCEntries(item, path, *_guard);
}

CPStateFlags TCWorker::fetchTCEntries(TCEntryItem* item, kelvo::path& path, SessionGuard& guard)
{
    // Stops the recursion once the item lies more than kMaxFolderDepth levels below the top item.
    if (depthOf(item) > kMaxFolderDepth) {
        logError(QStringLiteral("Folders nested deeper than %1 levels, the listing stops at: %2")
                     .arg(kMaxFolderDepth)
                     .arg(QString::fromStdString(path.string())));
        return GENERAL_ERROR;
    }
    try {
        // Held across the deeper calls below; both locks are recursive.
        LockedSession held(guard);
        kelvo::entries entries;
        held.session().fetch(path.string(), entries);
        for (const kelvo::entry& entry : entries) {
            const std::string joined = path.string() / entry;
            if (entry.is_file()) {
                item->appendChild(deviceNode(entry, TCEntryItem::FileEntry, joined, item));
            } else if (entry.is_directory()) {
                // The unique_ptr frees the child if the deeper listing fails and returns before it
                // is appended.
                std::unique_ptr<TCEntryItem> child(deviceNode(entry, TCEntryItem::DirectoryEntry, joined, item));
                kelvo::path childPath(joined);
                const CPStateFlags listed = fetchTCEntries(child.get(), childPath, guard);
                // The first failure anywhere ends the whole listing; children already appended
                // stay in item.
                if (listed != OK)
                    return listed;
                item->appendChild(child.release());
            } else {
                // An entry that is neither file nor folder is logged and skipped, and the listing
                // goes on.
                Logger::write(QStringLiteral("Unknown entry %1 %2")
                                  .arg(QString::fromStdString(entry.name()))
                                  .arg(quint64(entry.size())));
            }
        }
        return OK;
    } catch (const kelvo::exception& e) {
        logException(e);
        // Device errors become flags through the entry operations table; other standard exceptions
        // become GENERAL_ERROR.
        return FailureTable::entryOperations().answer(e);
    } catch (const std::exception& e) {
        logStdException(e);
        return GENERAL_ERROR;
    }
}

// Unlike the device listing this has no depth limit and always answers OK.
CPStateFlags TCWorker::fetchLocalEntries(TCEntryItem* item, QDir& dir)
{
    // Links are not followed: a link to a folder above would list for ever.
    const QFileInfoList infos = dir.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::NoSort);
    for (const QFileInfo& info : infos) {
        // Paths are made relative by cutting _rootPath's length, e.g. "/data/U/0/x" under root
        // "/data" becomes "/U/0/x"; this is why a caller that lists another folder first sets
        // _rootPath to it.
        const QString path = info.absoluteFilePath().mid(_rootPath.size());
        if (info.isFile()) {
            item->appendChild(localNode(info, TCEntryItem::FileEntry, path, item));
        } else if (info.isDir()) {
            TCEntryItem* child = localNode(info, TCEntryItem::DirectoryEntry, path, item);
            QDir folder(info.absoluteFilePath());
            fetchLocalEntries(child, folder);
            item->appendChild(child);
        }
    }
    return OK;
}

bool TCWorker::includeFile(TCEntryItem* item, const QString& name)
{
    return holdsFile(item, name);
}

QStringList TCWorker::parentEntriesToStringList(TCEntryItem* item)
{
    return leavesBelow(item);
}

// --- names ---

bool TCWorker::isDailyFolder(const QString& name)
{
    return FolderNames::isDaily(name);
}

bool TCWorker::isWeeklyFolder(const QString& name)
{
    return FolderNames::isWeekly(name);
}

bool TCWorker::isTimeFolder(const QString& name)
{
    return FolderNames::isTime(name);
}

bool TCWorker::tooOldDailyFolder(const QString& name, const QDate& date)
{
    return FolderNames::isDailyBefore(name, date);
}

// --- requests ---

void TCWorker::SLOT_getSubdirectories(TCData data, QString rootPath)
{
    // No file has an empty name, so no folder is left out.
    SLOT_getSubdirectoriesWithoutFile(data, rootPath, QString());
}

void TCWorker::SLOT_getSubdirectoriesWithoutFile(TCData data, QString rootPath, QString fileName)
{
    TCEntryItem root(rootPath, nullptr);
    const CPStateFlags listed = getEntries(&root);
    QStringList names;
    // The OK test in the loop condition leaves names empty when the listing failed.
    for (int i = 0; listed.testFlag(OK) && i < root.childCount(); ++i) {
        const TCEntryItem* folder = root.child(i);
        // Only folders directly below rootPath are answered, each tested for the file among its
        // own direct children.
        if (folder->isFolder() && !holdsFile(folder, fileName))
            names << folder->entryName();
    }
    emit SIGNAL_subdirectoriesReceived(data, names, answerOf(listed));
}

void TCWorker::SLOT_getDailySubdirectoriesWithoutFile(TCData data, QString rootPath, QString fileName)
{
    // The answer lambda captures data by reference; it is called before the slot returns.
    auto answer = [&](const QStringList& items, CPStateFlags flags) {
        emit SIGNAL_subdirectoriesReceived(data, items, flags);
    };
    const DatedRoot dated = splitAtDateMarker(rootPath);
    // Answers without listing anything when the root has no usable date marker.
    if (!dated.valid)
        return answer(QStringList(), kNoDatedFolders);
    answerFromListing(
        *this, dated.base,
        [&](const TCEntryItem& root) { return dailyFoldersWithoutFile(root, dated.rest, fileName); }, answer);
}

void TCWorker::SLOT_getDailyEntries(TCData data, QString rootPath)
{
    auto answer = [&](const QStringList& entries, CPStateFlags flags) {
        emit SIGNAL_getDailyEntriesReceived(data, entries, flags);
    };
    const DatedRoot dated = splitAtDateMarker(rootPath);
    if (!dated.valid)
        return answer(QStringList(), kNoDatedFolders);
    answerFromListing(
        *this, dated.base, [&](const TCEntryItem& root) { return dailyEntries(root, dated.base); }, answer);
}

void TCWorker::SLOT_getCalendarEntries(TCData data, QString rootPath, QString dateTypes, QString subFolderPattern)
{
    auto answer = [&](const QStringList& entries, CPStateFlags flags) {
        emit SIGNAL_getCalendarEntriesReceived(data, entries, flags);
    };
    // The type check comes before any listing, so a wrong type never reaches the device.
    if (!dateTypes.contains(kDailyType) && !dateTypes.contains(kWeeklyType)) {
        logError(QStringLiteral("No daily \"%1\" or weekly \"%2\" folder name in root dir exist: %3")
                     .arg(kDailyType, kWeeklyType, rootPath));
        return answer(QStringList(), kNoDatedFolders);
    }
    const QRegularExpression filter(subFolderPattern);
    if (!filter.isValid()) {
        logError(QStringLiteral("Invalid sub-folder pattern \"%1\": %2").arg(subFolderPattern, filter.errorString()));
        // A pattern that does not compile answers INVALID_PARAMETER without listing.
        return answer(QStringList(), GET_ENTRIES_FAILED | INVALID_PARAMETER);
    }
    answerFromListing(
        *this, rootPath,
        [&](const TCEntryItem& root) { return calendarEntries(root, rootPath, dateTypes, filter); }, answer);
}

void TCWorker::SLOT_getEntries(TCData data, QString rootPath)
{
    const bool wholeDevice = rootPath == QLatin1String("/");
    const int lastSlash = rootPath.lastIndexOf(QLatin1Char('/'));
    // The parent of the requested path is listed: "/U/0" gives lastSlash 2, parent "/U" and child
    // "0"; "/U" and a slashless "U" both give an empty parent, replaced by "/".
    QString parent = wholeDevice ? rootPath : rootPath.left(qMax(lastSlash, 0));
    if (parent.isEmpty())
        parent = QStringLiteral("/");
    const QString childName = rootPath.mid(lastSlash + 1);

    TCEntryItem root(parent, nullptr);
    const CPStateFlags listed = getEntries(&root);
    // For "/" the listed root itself is sent, with GET_ENTRIES_FAILED added to the listing's flags
    // in either case.
    if (!listed.testFlag(OK) || wholeDevice) {
        Common::logStateFlags(listed);
        emit SIGNAL_entriesReceived(data, root, listed | GET_ENTRIES_FAILED);
        return;
    }
    // child is null when no entry of that name is found below the parent; an empty item is then
    // answered with GET_ENTRIES_FAILED | GENERAL_ERROR.
    const TCEntryItem* child = root.child(root.hasChild(childName));
    const CPStateFlags flags = child ? listed : GET_ENTRIES_FAILED | GENERAL_ERROR;
    if (!child)
        Logger::write(QStringLiteral("No child was found."));
    Common::logStateFlags(flags);
    emit SIGNAL_entriesReceived(data, child ? *child : TCEntryItem(), flags);
}

}  // namespace VantorLib
