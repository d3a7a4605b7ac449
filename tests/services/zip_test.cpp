// Archive fixtures are made here at run time with QuaZip: a good one, and
// ones whose entries would land outside the target folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include "Common.h"
#include "ZipExtractor.h"
#include "services/zip_fixture.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"

using testing::ElementsAre;
using VantorLib::Common;

namespace {

using Entry = ZipEntry;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every path below root, relative to it.
QStringList everything(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    found.sort();
    return found;
}

class zip_test : public testing::Test {
protected:
    QString zipPath(const char* name) const { return root.filePath(QStringLiteral("zips/")) + QLatin1String(name); }
    QString target() const { return root.filePath(QStringLiteral("work/target")); }
    QString outside() const { return root.filePath(QStringLiteral("outside")); }

    void SetUp() override
    {
        QDir().mkpath(root.filePath(QStringLiteral("zips")));
        QDir().mkpath(outside());
    }

    // The archive is refused: nothing lands anywhere but the zips.
    void expectRefused(const char* name, const QList<Entry>& entries)
    {
        ASSERT_TRUE(makeZip(zipPath(name), entries)) << name;
        EXPECT_TRUE(Common::extractDir(zipPath(name), target()).isEmpty()) << name;
        QStringList written = everything(root.path());
        written.removeAll(QStringLiteral("zips/") + QLatin1String(name));
        EXPECT_THAT(written, ElementsAre("outside", "work", "work/target", "zips")) << name;
        QFile::remove(zipPath(name));
    }

    QTemporaryDir root;
};

}  // namespace

TEST_F(zip_test, good_archive_lands_whole)
{
    const QByteArray binary("\x00\x01\xFF\x7F", 4);
    ASSERT_TRUE(makeZip(zipPath("good.zip"), {{"SYSUPDAT.IMG", "image"},
                                              {"SYS/", ""},
                                              {"SYS/BT/", ""},
                                              {"SYS/BT/BTUPDAT.BIN", binary},
                                              {"a..b.txt", "dots inside a name are fine"}}));
    const QString t = target();
    EXPECT_THAT(Common::extractDir(zipPath("good.zip"), t),
                ElementsAre(t + "/SYSUPDAT.IMG", t + "/SYS/", t + "/SYS/BT/", t + "/SYS/BT/BTUPDAT.BIN",
                            t + "/a..b.txt"));
    EXPECT_EQ(readFile(t + "/SYSUPDAT.IMG"), QByteArray("image"));
    EXPECT_EQ(readFile(t + "/SYS/BT/BTUPDAT.BIN"), binary);
    EXPECT_TRUE(QDir(outside()).isEmpty());

    // Unpacking again replaces the files.
    EXPECT_EQ(Common::extractDir(zipPath("good.zip"), t).size(), 5);
    EXPECT_EQ(readFile(t + "/SYSUPDAT.IMG"), QByteArray("image"));
}

TEST_F(zip_test, entries_leading_outside_are_refused)
{
    expectRefused("dotdot.zip", {{"ok.txt", "fine"}, {"../escaped.txt", "out"}});
    expectRefused("deep_dotdot.zip", {{"sub/../../../escaped.txt", "out"}});
    expectRefused("backslash.zip", {{"..\\escaped.txt", "out"}});
    expectRefused("absolute.zip", {{"ok.txt", "fine"}, {outside() + "/absolute.txt", "out"}});
    expectRefused("drive.zip", {{"C:/escaped.txt", "out"}});
    expectRefused("link.zip", {{"link", outside().toUtf8(), true}, {"link/through.txt", "out"}});
    LogCapture log;
    expectRefused("relative_link.zip", {{"up", "../../outside", true}});
    EXPECT_THAT(log.messages(), ElementsAre("Refused archive " + zipPath("relative_link.zip") + ": link entry: up"));
}

TEST_F(zip_test, a_link_already_in_the_folder_is_not_followed)
{
    QDir().mkpath(target());
    ASSERT_TRUE(QFile::link(outside(), target() + "/SYS"));
    ASSERT_TRUE(makeZip(zipPath("good.zip"), {{"SYS/BTUPDAT.BIN", "data"}}));
    EXPECT_TRUE(Common::extractDir(zipPath("good.zip"), target()).isEmpty());
    EXPECT_TRUE(QDir(outside()).isEmpty());

    QFile::remove(target() + "/SYS");
    QFile(outside() + "/victim.txt").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside() + "/victim.txt", target() + "/name.txt"));
    ASSERT_TRUE(makeZip(zipPath("over_link.zip"), {{"name.txt", "replaced"}}));
    EXPECT_EQ(Common::extractDir(zipPath("over_link.zip"), target()).size(), 1);
    EXPECT_EQ(readFile(outside() + "/victim.txt"), QByteArray());
    EXPECT_EQ(readFile(target() + "/name.txt"), QByteArray("replaced"));
}

TEST_F(zip_test, broken_archives_leave_nothing_behind)
{
    EXPECT_TRUE(Common::extractDir(zipPath("missing.zip"), target()).isEmpty());
    QFile notZip(zipPath("not.zip"));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("this is not an archive");
    notZip.close();
    EXPECT_TRUE(Common::extractDir(zipPath("not.zip"), target()).isEmpty());

    // A stored entry whose bytes were changed after packing fails its CRC:
    // what was unpacked before it is removed again.
    ASSERT_TRUE(makeZip(zipPath("crc.zip"), {{"first.txt", "first"}, {"second.txt", "UNTOUCHED-CONTENT"}}, 0));
    QFile zip(zipPath("crc.zip"));
    ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
    QByteArray bytes = zip.readAll();
    const int at = bytes.indexOf("UNTOUCHED");
    ASSERT_GT(at, 0);
    bytes[at] = 'X';
    zip.seek(0);
    zip.write(bytes);
    zip.close();
    EXPECT_TRUE(Common::extractDir(zipPath("crc.zip"), target()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target() + "/first.txt"));
    EXPECT_FALSE(QFileInfo::exists(target() + "/second.txt"));
}

TEST(zip_names_test, safe_names)
{
    const std::pair<const char*, bool> cases[] = {
        {"a.txt", true},       {"SYS/x/", true},  {"a..b", true},    {"..a", true},
        {"", false},           {"/abs", false},   {"\\abs", false},  {"c:x", false},
        {"..", false},         {"a/../b", false}, {"a\\..\\b", false}, {"a/..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VantorLib::ZipExtractor::isSafeName(QString::fromLatin1(c.first)), c.second) << c.first;
}
