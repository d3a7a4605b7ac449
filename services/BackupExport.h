#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

#include "CPStateFlags.h"
#include "TCData.h"

namespace VantorLib {

class TCWorker;

// One backup request's copying into the device's backup folder, item by
// item: a file item is read directly; a folder item, and every path a dated
// item selects, is copied with its whole device tree. Paths come from the
// page and names from the device, so a path with "." or ".." steps, or one
// whose target would lie outside the backup folder, is refused (logged,
// nothing copied for it).
//
// Runs on the worker's thread; each device step takes the session on its
// own (through the worker).
class BackupExport {
public:
    // backupDir must exist.
    BackupExport(TCWorker& worker, const TCData& data, const QString& backupDir, const QDate& from,
                 const QDate& to);

    // Copies one item of the request's list; false when the request stops
    // here because a folder could not be made (the answer is then final).
    bool copyItem(const QString& item);

    // The answer so far: the backup folder and the flags collected.
    QString answerDir() const { return _answerDir; }
    CPStateFlags flags() const { return _flags; }

private:
    bool copyFileItem(const QString& item);
    bool copyEntryPath(const QString& path);
    QStringList entryPaths(const QString& item);
    bool staysInBackup(const QString& devicePath, const QString& target) const;
    bool stop(const QString& answerDir, const QString& folder);

    TCWorker& _worker;
    const TCData _data;
    const QString _backupDir;
    const QDate _from;
    const QDate _to;
    QString _answerDir;
    CPStateFlags _flags;
};

}  // namespace VantorLib
