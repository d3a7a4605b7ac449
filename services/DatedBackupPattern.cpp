/*
 * Turns one dated backup item into device paths. The constructor splits the item at the date
 * marker into a base, a sub-path and, for exercise items, a file name and a timed flag. select
 * walks the daily folders of the base's tree and hands each "E" folder to exerciseFiles, which
 * applies the date bounds. The worker supplies the name tests and the lower bound.
 */
#include "DatedBackupPattern.h"

#include "TCEntryItem.h"
#include "TCWorker.h"

namespace VantorLib {

namespace {

const QString kExerciseFolder = QStringLiteral("E");
const QString kTimeMarker = QStringLiteral("[HHMMSS]");
const QString kRecordSuffix = QStringLiteral(".BPB");
const QString kDayFormat = QStringLiteral("yyyyMMdd");

}  // namespace

const QString DatedBackupPattern::kDateMarker = QStringLiteral("/[YYYYMMDD]");

DatedBackupPattern::DatedBackupPattern(const QString& item, const QDate& from, const QDate& to)
    : _from(from), _to(to)
{
    // Example: "/U/0/[YYYYMMDD]/E/[HHMMSS]/ID.BPB" gives base "/U/0" and rest
    // "/E/[HHMMSS]/ID.BPB". With no marker, rest is empty and the base is the whole item.
    const QStringList parts = item.split(kDateMarker);
    _base = parts.at(0);
    const QString rest = parts.value(1);
    _sub = rest.startsWith(QLatin1Char('/')) ? rest.mid(1) : rest;
    // rest starts with '/', so the first segment is empty. "/ACT" gives two segments and returns
    // here, untimed and with no file name, while the exercise example gives four.
    QStringList segments = rest.split(QLatin1Char('/'));
    if (segments.size() <= 2)
        return;
    // Only a last segment ending in .BPB becomes the file name, so the time-marker test that
    // follows looks only at folder segments.
    if (segments.last().endsWith(kRecordSuffix)) {
        _fileName = segments.last();
        segments.removeLast();
    }
    _timed = segments.contains(kTimeMarker);
}

QStringList DatedBackupPattern::select(TCWorker& worker, const TCEntryItem& root) const
{
    QStringList selected;
    for (int i = 0; i < root.childCount(); ++i) {
        const TCEntryItem* day = root.child(i);
        if (!day->isFolder() || !worker.isDailyFolder(day->entryName()))
            continue;
        for (int j = 0; j < day->childCount(); ++j) {
            const TCEntryItem* folder = day->child(j);
            if (!folder->isFolder())
                continue;
            if (folder->entryName() == kExerciseFolder)
                selected << exerciseFiles(worker, *day, *folder);
            else if (folder->entryName().endsWith(_sub, Qt::CaseInsensitive))
                selected << _base + QLatin1Char('/') + day->entryName() + QLatin1Char('/') + _sub;
        }
    }
    return selected;
}

// The named file of every exercise of the day that holds it.
QStringList DatedBackupPattern::exerciseFiles(TCWorker& worker, const TCEntryItem& day,
                                              const TCEntryItem& exercises) const
{
    QStringList files;
    if (!_timed || _fileName.isEmpty() || !withinDates(worker, day.entryName()))
        return files;
    for (int i = 0; i < exercises.childCount(); ++i) {
        const TCEntryItem* time = exercises.child(i);
        if (!worker.isTimeFolder(time->entryName()))
            continue;
        for (int j = 0; j < time->childCount(); ++j) {
            TCEntryItem* exercise = time->child(j);
            if (exercise->isFolder() && worker.includeFile(exercise, _fileName))
                files << exercise->absolutePath() + QLatin1Char('/') + _fileName;
        }
    }
    return files;
}

bool DatedBackupPattern::withinDates(TCWorker& worker, const QString& day) const
{
    // A day equal to _to still counts as within. An invalid _to sets no upper bound; the lower
    // bound is left to the worker's tooOldDailyFolder.
    const bool afterTo = _to.isValid() && QDate::fromString(day, kDayFormat) > _to;
    return !worker.tooOldDailyFolder(day, _from) && !afterTo;
}

}  // namespace VantorLib
