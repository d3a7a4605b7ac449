/*
 * Updates the settings file without ever leaving it half-written, in four steps. write() takes the
 * store's lock file. copyWithValues() builds a temporary copy from the file's current values plus
 * the new ones. replaceWith() renames that copy over the file. The folder is then forced to disk.
 * The copy's name pattern links write() and leftovers(): removeLeftovers() finds copies by that
 * name and deletes them under the same lock, so it never touches a copy that a live write still
 * needs.
 */
#include "SettingsFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VantorLib {

namespace {

// Each copy's name is the store's name, this infix, then the six characters QTemporaryFile puts in
// place of XXXXXX; leftovers() matches exactly that shape.
const QString kCopyInfix = QStringLiteral(".writing-");
const QString kLockSuffix = QStringLiteral(".lock");

// What the system's error number means for a write, in the user's words,
// with the system's own text.
QString causeOf(int error)
{
    // Read before the switch so that every case can quote the system's own wording.
    const QString text = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    // Callers set errno to 0 before each step, so 0 here means the failing call set no error.
    case 0:
        return QStringLiteral("the system named no reason");
    case EROFS:
        return QStringLiteral("the folder is read-only (%1)").arg(text);
    case EACCES:
    case EPERM:
        return QStringLiteral("no permission to write there (%1)").arg(text);
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("no space left on the disk (%1)").arg(text);
    default:
        return text;
    }
}

// Sets failure to the step and the cause of error; always false.
bool failed(QString& failure, const QString& step, int error)
{
    // For example, "its folder /x could not be made: no permission to write there (…)".
    failure = step + QStringLiteral(": ") + causeOf(error);
    return false;
}

// Forces the folder's entries to disk, which is what makes a completed rename survive a power cut.
bool syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    // close() may change errno, so fsync's error is saved and put back for the caller's failed().
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

bool isOwnRegularFile(const QString& path)
{
    // lstat does not follow a symbolic link, so a link named like a copy is never counted; the
    // owner is compared with the effective user.
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::geteuid();
}

}  // namespace

SettingsFileWriter::SettingsFileWriter(const QString& fileName, std::chrono::milliseconds lockWait)
    : _fileName(fileName), _lockWait(lockWait)
{
}

QString SettingsFileWriter::lockFileName() const
{
    return _fileName + kLockSuffix;
}

bool SettingsFileWriter::write(const Values& values, QString& failure) const
{
    const QString folder = QFileInfo(_fileName).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder))
        return failed(failure, QStringLiteral("its folder %1 could not be made").arg(folder), errno);
    // Taken before the file is read, so that a value written by another process's QSettings cannot
    // land between the read and the rename and be lost.
    QLockFile storeLock(lockFileName());
    if (!lock(storeLock, failure))
        return false;
    // Owner-only from the start: the store holds choices such as the proxy password.
    QTemporaryFile next(_fileName + kCopyInfix + QStringLiteral("XXXXXX"));
    errno = 0;
    if (!next.open())
        return failed(failure, QStringLiteral("no temporary copy could be made beside it"), errno);
    // Closed so that QSettings can write the copy by its name; the QTemporaryFile object still
    // deletes it if a later step fails.
    next.close();
    if (!copyWithValues(next.fileName(), values, failure) || !replaceWith(next.fileName(), failure))
        return false;
    // After the rename the copy's name no longer exists, so the object must not try to remove it.
    next.setAutoRemove(false);
    // At this point the file already holds the new values; false here only means the new name
    // might not survive a power cut.
    if (!syncFolder(folder))
        return failed(failure, QStringLiteral("its folder could not be forced to disk"), errno);
    return true;
}

bool SettingsFileWriter::lock(QLockFile& lock, QString& failure) const
{
    errno = 0;
    if (lock.tryLock(int(_lockWait.count())))
        return true;
    const QString step = QStringLiteral("its lock file %1").arg(lockFileName());
    // Any other error means the lock file could not be made at all (a system cause);
    // LockFailedError means it stayed held for the whole wait.
    if (lock.error() != QLockFile::LockFailedError)
        return failed(failure, step + QStringLiteral(" could not be made"), errno);
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock.getLockInfo(&pid, &host, &application))
        failure = step + QStringLiteral(" is held by another process (pid %1, %2)").arg(pid).arg(application);
    else
        failure = step + QStringLiteral(" stayed taken");
    return false;
}

// The copy is forced to disk by QSettings (it saves through QSaveFile).
bool SettingsFileWriter::copyWithValues(const QString& to, const Values& values, QString& failure) const
{
    QSettings current(_fileName, QSettings::NativeFormat);
    if (current.status() != QSettings::NoError) {
        failure = QStringLiteral("it could not be read");
        return false;
    }
    QSettings copy(to, QSettings::NativeFormat);
    // The file's values go in first and the new ones overwrite them: a file with a=1, b=2 and
    // values b=3 gives a copy with a=1, b=3.
    for (const QString& key : current.allKeys())
        copy.setValue(key, current.value(key));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        copy.setValue(it.key(), it.value());
    errno = 0;
    copy.sync();
    if (copy.status() != QSettings::NoError)
        return failed(failure, QStringLiteral("the temporary copy could not be written"), errno);
    return true;
}

bool SettingsFileWriter::replaceWith(const QString& next, QString& failure) const
{
    // The copy lies in the same folder as the file, so the rename replaces it in one step: a
    // reader sees either the old file whole or the new one whole.
    if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(_fileName).constData()) == 0)
        return true;
    return failed(failure, QStringLiteral("the temporary copy could not replace it"), errno);
}

// Under the lock no write of this store is under way, in this process or
// another, so every copy found is one whose writer ended during its write.
// The lock (which forces its file to disk) is taken only when there are
// copies to remove: at most starts there are none.
void SettingsFileWriter::removeLeftovers() const
{
    if (leftovers().isEmpty())
        return;
    QLockFile storeLock(lockFileName());
    // Waits not at all: while another process holds the lock, the copies stay until a later start.
    if (!storeLock.tryLock(0))
        return;
    // The list is made again under the lock, because the first list may have caught a copy whose
    // write was still under way.
    for (const QString& path : leftovers())
        QFile::remove(path);
}

QStringList SettingsFileWriter::leftovers() const
{
    const QFileInfo store(_fileName);
    // Anchored to the whole name, with every part escaped (the store's name has dots):
    // "s.conf.writing-a1B2c3" and "s.conf.writing-a1B2c3.lock" match, but "s.conf.writing-abc"
    // does not.
    const QRegularExpression ownName(QStringLiteral("\\A%1%2[A-Za-z0-9]{6}(%3)?\\z")
                                         .arg(QRegularExpression::escape(store.fileName()),
                                              QRegularExpression::escape(kCopyInfix),
                                              QRegularExpression::escape(kLockSuffix)));
    const QDir folder = store.absoluteDir();
    const QStringList candidates =
        folder.entryList({store.fileName() + kCopyInfix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    QStringList found;
    for (const QString& name : candidates) {
        const QString path = folder.filePath(name);
        if (ownName.match(name).hasMatch() && isOwnRegularFile(path))
            found << path;
    }
    return found;
}

}  // namespace VantorLib
