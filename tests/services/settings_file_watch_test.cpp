#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

#include "SettingsFileWatch.h"

using VantorLib::SettingsFileWatch;

namespace {

void writeFile(const QString& name, const QByteArray& contents)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// As QSettings and the settings writer do: a new copy renamed over the file.
void replaceFile(const QString& name, const QByteArray& contents)
{
    writeFile(name + ".new", contents);
    ASSERT_EQ(std::rename(QFile::encodeName(name + ".new").constData(), QFile::encodeName(name).constData()), 0);
}

}  // namespace

// The watch tells of every change of the file (written in place, replaced,
// removed), also when its folder comes into being only later, and of
// nothing else in the folder; asked again with nothing changed, it says so.
TEST(settings_file_watch_test, tells_of_every_change_of_the_file_and_of_nothing_else)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("config/Kelvo");
    const QString file = folder + "/KelvoCorvane.conf";
    SettingsFileWatch watch(file);
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());

    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(watch.changed());  // the folder above it moved
    EXPECT_FALSE(watch.changed());
    writeFile(file, "[General]\nproxypassword=one\n");
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());

    writeFile(folder + "/other.conf", "x");
    replaceFile(folder + "/other.conf", "y");
    EXPECT_FALSE(watch.changed());

    const struct {
        const char* step;
        std::function<void()> change;
    } changes[] = {
        {"written in place", [&] { writeFile(file, "[General]\nproxypassword=two\n"); }},
        {"replaced", [&] { replaceFile(file, "[General]\nproxypassword=three\n"); }},
        {"removed", [&] { QFile::remove(file); }},
        {"made again", [&] { writeFile(file, "[General]\n"); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.step);
        change.change();
        EXPECT_TRUE(watch.changed());
        EXPECT_FALSE(watch.changed());
    }

    ASSERT_TRUE(QDir(dir.filePath("config")).removeRecursively());
    EXPECT_TRUE(watch.changed());
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(file, "[General]\nproxypassword=four\n");
    EXPECT_TRUE(watch.changed());
    EXPECT_FALSE(watch.changed());
}
