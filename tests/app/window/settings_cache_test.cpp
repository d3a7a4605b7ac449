#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <set>

#include "Common.h"
#include "SettingsCache.h"
#include "support/qt/QtPrinters.h"

using VantorLib::Common;

namespace {

// Reads the value and the generation until told to stop; the values seen.
std::set<QString> readUntil(const std::atomic<bool>& stop, const QString& key)
{
    std::set<QString> seen;
    while (!stop) {
        seen.insert(SettingsCache::value(key));
        SettingsCache::generation();
    }
    return seen;
}

}  // namespace

// The cache is read for every request and every masked log line, on the
// threads that send and log, while the GUI thread stores settings: each
// reader sees only values that were set, and the value set last once the
// setting has been stored. The thread sanitizer build reports any access to
// the kept values outside the cache's lock.
TEST(settings_cache_test, readers_on_two_threads_see_only_the_values_set_meanwhile)
{
    const QString key = QStringLiteral("nwreqtimer");
    const QString original = SettingsCache::value(key);
    const std::set<QString> set = {original, QStringLiteral("41"), QStringLiteral("42")};
    std::atomic<bool> stop{false};
    auto first = std::async(std::launch::async, readUntil, std::cref(stop), key);
    auto second = std::async(std::launch::async, readUntil, std::cref(stop), key);
    for (int round = 0; round < 200; ++round)
        Common::setSettingsValue(key, round % 2 ? QStringLiteral("41") : QStringLiteral("42"));
    stop = true;
    for (const QString& seen : first.get())
        EXPECT_EQ(set.count(seen), 1u) << seen.toStdString();
    for (const QString& seen : second.get())
        EXPECT_EQ(set.count(seen), 1u) << seen.toStdString();

    EXPECT_EQ(std::async(std::launch::async, SettingsCache::value, key).get(), QStringLiteral("41"));
    Common::setSettingsValue(key, original);
    EXPECT_EQ(std::async(std::launch::async, SettingsCache::value, key).get(), original);
}
