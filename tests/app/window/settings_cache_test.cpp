#include <gmock/gmock.h>

#include <atomic>
#include <future>
#include <set>

#include "Common.h"
#include "SettingsCache.h"
#include "support/hang_limit.hpp"
#include "support/qt/QtPrinters.h"

using VantorLib::Common;
using VantorLib::SettingsCache;

namespace {

// Reads the value until told to stop, telling when it has read once; the
// values seen.
std::set<QString> readUntil(const std::atomic<bool>& stop, const QString& key, std::promise<void>& started)
{
    std::set<QString> seen = {SettingsCache::value(key)};
    started.set_value();
    while (!stop)
        seen.insert(SettingsCache::value(key));
    return seen;
}

// Both readers read on while the settings change.
void awaitReaders(std::promise<void>& first, std::promise<void>& second)
{
    ASSERT_EQ(first.get_future().wait_for(test_limits::hang_limit), std::future_status::ready);
    ASSERT_EQ(second.get_future().wait_for(test_limits::hang_limit), std::future_status::ready);
}

}  // namespace

// The cache is read for every request and every masked log line, on the
// threads that send and log, while the GUI thread stores settings: each
// reader sees only values that were set, and the value set last once the
// setting has been stored. The two readers read different keys, so that
// only the cache's lock orders their use of the kept values: the thread
// sanitizer build reports any access to them outside it.
TEST(settings_cache_test, readers_on_two_threads_see_only_the_values_set_meanwhile)
{
    const QString key = QStringLiteral("nwreqtimer");
    const QString otherKey = QStringLiteral("language");
    const QString original = SettingsCache::value(key);
    const QString other = SettingsCache::value(otherKey);
    const std::set<QString> set = {original, QStringLiteral("41"), QStringLiteral("42")};
    std::atomic<bool> stop{false};
    std::promise<void> firstStarted;
    std::promise<void> secondStarted;
    auto first = std::async(std::launch::async, readUntil, std::cref(stop), key, std::ref(firstStarted));
    auto second = std::async(std::launch::async, readUntil, std::cref(stop), otherKey, std::ref(secondStarted));
    awaitReaders(firstStarted, secondStarted);
    for (int round = 0; round < 5000; ++round)
        Common::setSettingsValue(key, round % 2 ? QStringLiteral("41") : QStringLiteral("42"));
    stop = true;
    for (const QString& seen : first.get())
        EXPECT_EQ(set.count(seen), 1u) << seen.toStdString();
    EXPECT_EQ(second.get(), std::set<QString>{other});

    EXPECT_EQ(std::async(std::launch::async, SettingsCache::value, key).get(), QStringLiteral("41"));
    const quint64 generation = SettingsCache::generation();
    Common::setSettingsValue(key, original);
    EXPECT_EQ(std::async(std::launch::async, SettingsCache::value, key).get(), original);
    EXPECT_GT(std::async(std::launch::async, SettingsCache::generation).get(), generation);
}
