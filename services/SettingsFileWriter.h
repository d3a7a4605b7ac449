#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>

class QLockFile;

namespace VantorLib {

// Writes the settings store's file (QSettings' native form) as a whole:
// the file's values and the new ones go into an owner-only temporary copy
// beside it ("<file>.writing-XXXXXX"), which is forced to disk and renamed
// over the file; the folder is then forced to disk too, so that the new name
// survives a power cut. The writer holds the lock file that QSettings holds
// while it writes the store ("<file>.lock"), so a value another process
// writes meanwhile is kept.
//
// A process that ends during a write leaves its temporary copy (and the
// copy's own lock file) behind: removeLeftovers() removes those at the next
// start. Not thread-safe: one write at a time per file.
class SettingsFileWriter {
public:
    using Values = QHash<QString, QString>;

    SettingsFileWriter(const QString& fileName, std::chrono::milliseconds lockWait);

    // False when the file could not be written; failure then says which step
    // failed and why (the system's reason, or the other process that holds
    // the lock file).
    bool write(const Values& values, QString& failure) const;
    // Removes, under the store's lock, the regular files beside the store
    // that are this writer's temporary copies or their lock files and belong
    // to this user. Nothing when another process holds the lock.
    void removeLeftovers() const;

private:
    bool lock(QLockFile& lock, QString& failure) const;
    bool copyWithValues(const QString& to, const Values& values, QString& failure) const;
    bool replaceWith(const QString& next, QString& failure) const;
    // The writer's temporary copies and their lock files beside the store
    // that belong to this user.
    QStringList leftovers() const;
    QString lockFileName() const;

    const QString _fileName;
    const std::chrono::milliseconds _lockWait;
};

}  // namespace VantorLib
