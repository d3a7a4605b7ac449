#include "SettingsCache.h"

#include <QFile>
#include <QHash>
#include <QSettings>
#include <sys/stat.h>

#include <mutex>

#include "Common.h"

namespace VantorLib {

namespace {

// What shows that the file changed under us: QSettings writes a new file
// and renames it over the old one.
struct FileState {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileState of(const QByteArray& path)
    {
        FileState state;
        struct stat info {};
        if (path.isEmpty() || ::stat(path.constData(), &info) != 0)
            return state;
        state.exists = true;
        state.device = info.st_dev;
        state.inode = info.st_ino;
        state.size = info.st_size;
        state.modified = info.st_mtim;
        state.changed = info.st_ctim;
        return state;
    }

    bool operator==(const FileState& other) const
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct Cache {
    std::mutex mutex;
    QHash<QString, QString> values;
    quint64 revision = 0;
    QByteArray filePath;
    FileState file;
    quint64 generation = 1;

    // Drops the values when the settings moved; the mutex is held.
    void refresh()
    {
        const quint64 currentRevision = Common::settingsRevision();
        if (filePath.isEmpty()) {
            Common::getSettingsValue(QStringLiteral("language"));  // sets the application's names
            filePath = QFile::encodeName(QSettings().fileName());
        }
        const FileState currentFile = FileState::of(filePath);
        if (currentRevision == revision && currentFile == file)
            return;
        values.clear();
        revision = currentRevision;
        file = currentFile;
        ++generation;
    }
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

}  // namespace

QString SettingsCache::value(const QString& key)
{
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.refresh();
    const auto found = c.values.constFind(key);
    if (found != c.values.constEnd())
        return *found;
    const QString read = Common::getSettingsValue(key);
    c.values.insert(key, read);
    return read;
}

quint64 SettingsCache::generation()
{
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.refresh();
    return c.generation;
}

}  // namespace VantorLib
