/*
 * Caches settings values by key under one mutex. Each call first runs refresh(), which clears the
 * values and bumps generation when Common's settings revision moved or the settings file changed,
 * so callers compare generations to learn of a change.
 */
#include "SettingsCache.h"

#include <QHash>
#include <QSettings>
#include <memory>
#include <mutex>

#include "Common.h"
#include "SettingsFileWatch.h"

namespace VantorLib {

namespace {

struct Cache {
    std::mutex mutex;
    QHash<QString, QString> values;
    quint64 revision = 0;
    std::unique_ptr<SettingsFileWatch> file;
    // Starts at 1, so a record that starts at 0 differs on its first check.
    quint64 generation = 1;

    // Drops the values when the settings moved; the mutex is held.
    void refresh()
    {
        const quint64 currentRevision = Common::settingsRevision();
        if (!file) {
            Common::getSettingsValue(QStringLiteral("language"));  // sets the application's names
            // The watch is made on first use, after that read, so QSettings() picks its file by
            // the names just set.
            file = std::make_unique<SettingsFileWatch>(QSettings().fileName());
        }
        const bool fileChanged = file->changed();
        if (currentRevision == revision && !fileChanged)
            return;
        values.clear();
        revision = currentRevision;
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
    // A miss reads through Common with the mutex held and stores even an empty value, so it is not
    // read again until the next refresh.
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
