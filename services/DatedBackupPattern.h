#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

namespace VantorLib {

class TCEntryItem;
class TCWorker;

// One dated item of a backup request, base + "/[YYYYMMDD]" + rest, for
// example "/U/0/[YYYYMMDD]/ACT" or "/U/0/[YYYYMMDD]/E/[HHMMSS]/ID.BPB": the
// device paths it selects among the daily folders of base. A sub-folder
// named like the end of rest is taken from every day; exercise files
// ("E/[HHMMSS]/<name>.BPB") only from the days within the dates given (an
// invalid date sets no bound). A plain value; any thread.
class DatedBackupPattern {
public:
    static const QString kDateMarker;

    DatedBackupPattern(const QString& item, const QDate& from, const QDate& to);

    // The folder whose daily folders the pattern selects from.
    QString base() const { return _base; }
    // The paths the pattern selects in root, the listed tree of base(),
    // in the tree's order; worker gives the name tests.
    QStringList select(TCWorker& worker, const TCEntryItem& root) const;

private:
    QStringList exerciseFiles(TCWorker& worker, const TCEntryItem& day, const TCEntryItem& exercises) const;
    bool withinDates(TCWorker& worker, const QString& day) const;

    QString _base;
    QString _sub;
    QString _fileName;
    bool _timed = false;
    QDate _from;
    QDate _to;
};

}  // namespace VantorLib
