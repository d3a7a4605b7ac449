// Archive fixtures are made here at run time with QuaZip: a good one, and
// ones whose entries would land outside the target folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <limits>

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
    // A missing file yields the marker "<missing>" rather than empty bytes, so a missing victim
    // file cannot pass for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every path below root, relative to it.
QStringList everything(const QString& root)
{
    QStringList found;
    // Hidden and System widen the listing. Without FollowSymlinks the iterator does not descend
    // into a linked folder, so a link is listed as one entry.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(root).relativeFilePath(it.next()));
    // Sorted, so that ElementsAre can expect a fixed order.
    found.sort();
    return found;
}

// Each test gets a fresh temporary root with zips/ and an empty outside/. Any escape from
// work/target would therefore show up in outside/.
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
        // The listing below shows that work/target still exists after a refusal, while nothing is
        // inside it.
        EXPECT_TRUE(Common::extractDir(zipPath(name), target()).isEmpty()) << name;
        QStringList written = everything(root.path());
        written.removeAll(QStringLiteral("zips/") + QLatin1String(name));
        EXPECT_THAT(written, ElementsAre("outside", "work", "work/target", "zips")) << name;
        // Removing the archive restores the same listing for the next call.
        QFile::remove(zipPath(name));
    }

    QTemporaryDir root;
};

}  // namespace

TEST_F(zip_test, good_archive_lands_whole)
{
    // The length is given because of the embedded zero byte; without it the array would stop there
    // and be empty.
    const QByteArray binary("\x00\x01\xFF\x7F", 4);
    ASSERT_TRUE(makeZip(zipPath("good.zip"), {{"SYSUPDAT.IMG", "image"},
                                              {"SYS/", ""},
                                              {"SYS/BT/", ""},
                                              {"SYS/BT/BTUPDAT.BIN", binary},
                                              {"a..b.txt", "dots inside a name are fine"}}));
    const QString t = target();
    // The result lists the paths in archive order, with folders keeping their trailing slash.
    // "a..b.txt" is allowed because ".." is only part of a name there.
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

// The archive's mode bits are not taken over: a world-writable executable
// entry lands as an ordinary file, its folder stays traversable.
TEST_F(zip_test, entries_land_with_ordinary_permissions)
{
    Entry open{"SYS/LANG/EN.LNG", "text"};
    // makeZip records this as 0100777 shifted into the high 16 bits of the external attributes.
    open.mode = 0777;
    ASSERT_TRUE(makeZip(zipPath("modes.zip"), {{"SYS/", ""}, open}));
    ASSERT_EQ(Common::extractDir(zipPath("modes.zip"), target()).size(), 2);
    const QFile::Permissions ordinary =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    EXPECT_EQ(QFile::permissions(target() + "/SYS/LANG/EN.LNG"), ordinary);
    // The folder made for the entry must stay enterable, whatever the archive said.
    EXPECT_TRUE(QFile::permissions(target() + "/SYS/LANG") & QFile::ExeOwner);
    EXPECT_EQ(readFile(target() + "/SYS/LANG/EN.LNG"), QByteArray("text"));
}

TEST_F(zip_test, entries_leading_outside_are_refused)
{
    // One escaping entry is enough: the harmless ok.txt before it is not kept either.
    expectRefused("dotdot.zip", {{"ok.txt", "fine"}, {"../escaped.txt", "out"}});
    expectRefused("deep_dotdot.zip", {{"sub/../../../escaped.txt", "out"}});
    expectRefused("backslash.zip", {{"..\\escaped.txt", "out"}});
    expectRefused("absolute.zip", {{"ok.txt", "fine"}, {outside() + "/absolute.txt", "out"}});
    expectRefused("drive.zip", {{"C:/escaped.txt", "out"}});
    // A link entry that points outside, followed by an entry written through that link.
    expectRefused("link.zip", {{"link", outside().toUtf8(), true}, {"link/through.txt", "out"}});
    LogCapture log;
    // Seen from work/target, "../../outside" resolves to the root's outside folder. The log names
    // the link entry as the cause.
    expectRefused("relative_link.zip", {{"up", "../../outside", true}});
    EXPECT_THAT(log.messages(), ElementsAre("Refused archive " + zipPath("relative_link.zip") + ": link entry: up"));
}

// A link already in the folder that leads out: no folder is made through
// it, at any depth, before the archive is refused.
TEST_F(zip_test, a_link_already_in_the_folder_is_not_followed)
{
    QDir().mkpath(target());
    ASSERT_TRUE(QFile::link(outside(), target() + "/SYS"));
    // In each archive the last entry passes through SYS, and the log names that entry. In the
    // fourth archive, OK/ and its file come first and are not kept.
    const QList<QList<Entry>> archives = {
        {{"SYS/BTUPDAT.BIN", "data"}},
        {{"SYS/BT/BTUPDAT.BIN", "data"}},
        {{"SYS/NEW/", ""}},
        {{"OK/", ""}, {"OK/fine.txt", "fine"}, {"SYS/A/B/C.BIN", "data"}},
    };
    for (const QList<Entry>& entries : archives) {
        SCOPED_TRACE(entries.last().name.toStdString());
        LogCapture log;
        ASSERT_TRUE(makeZip(zipPath("through_link.zip"), entries));
        EXPECT_TRUE(Common::extractDir(zipPath("through_link.zip"), target()).isEmpty());
        EXPECT_TRUE(QDir(outside()).isEmpty());
        // Only the link itself remains, and everything does not list what lies behind it.
        EXPECT_THAT(everything(target()), ElementsAre("SYS"));
        EXPECT_THAT(log.messages(), ElementsAre("Refused archive " + zipPath("through_link.zip")
                                                + ": entry leads outside the folder: " + entries.last().name));
    }

    QFile::remove(target() + "/SYS");
    // Creates an empty file outside; the temporary QFile closes it when destroyed.
    QFile(outside() + "/victim.txt").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside() + "/victim.txt", target() + "/name.txt"));
    ASSERT_TRUE(makeZip(zipPath("over_link.zip"), {{"name.txt", "replaced"}}));
    // The link is replaced rather than written through, so the victim stays empty and name.txt
    // holds the new bytes.
    EXPECT_EQ(Common::extractDir(zipPath("over_link.zip"), target()).size(), 1);
    EXPECT_EQ(readFile(outside() + "/victim.txt"), QByteArray());
    EXPECT_EQ(readFile(target() + "/name.txt"), QByteArray("replaced"));
}

// Bombs: a small archive that inflates to far more than any real package,
// honestly declared or lying about its size. Each is refused with a log line
// and leaves nothing behind; an honest one is refused before a byte is
// written, a lying one is stopped at its declared size.
TEST_F(zip_test, zip_bombs_are_refused_and_write_nothing_near_their_size)
{
    const quint64 MiB = 1024 * 1024;
    const struct {
        const char* name;
        QList<BombEntry> entries;
        const char* reason;
    } bombs[] = {
        {"honest.zip", {{"ok.txt", 1, MiB}, {"SYS/LANG/EN.LNG", 1024, 1024 * MiB}},
         "unpacks to more than the limit of 536870912 bytes (at entry SYS/LANG/EN.LNG)"},
        {"together.zip", {{"a.bin", 300, 300 * MiB}, {"b.bin", 300, 300 * MiB}},
         "unpacks to more than the limit of 536870912 bytes (at entry b.bin)"},
        {"lying.zip", {{"ok.txt", 1, MiB}, {"SYS/LANG/EN.LNG", 64, 1000}},
         "entry does not match its declared size or check sum: SYS/LANG/EN.LNG"},
    };
    for (const auto& bomb : bombs) {
        SCOPED_TRACE(bomb.name);
        const QString zip = zipPath(bomb.name);
        ASSERT_TRUE(makeZipBomb(zip, bomb.entries));
        // The repeated compressed block keeps even 1024 MiB of zeros under 2 MiB on disk.
        ASSERT_LT(QFileInfo(zip).size(), qint64(2 * MiB));
        LogCapture log;
        EXPECT_TRUE(Common::extractDir(zip, target()).isEmpty());
        EXPECT_THAT(log.messages(), ElementsAre("Refused archive " + zip + ": " + bomb.reason));
        EXPECT_THAT(everything(root.path()),
                    ElementsAre("outside", "work", "work/target", "zips", QString("zips/") + bomb.name));
        QFile::remove(zip);
    }
}

// The free space of the folder's disk bounds an archive as well, whatever
// the ceiling.
TEST_F(zip_test, an_archive_larger_than_the_free_space_is_refused)
{
    const quint64 TiB = quint64(1) << 40;
    // The entry declares 64 TiB, which is 2^46 = 70368744177664 bytes, though it inflates to only
    // 1 MiB. Free space refuses it before anything is written.
    ASSERT_TRUE(makeZipBomb(zipPath("huge.zip"), {{"huge.bin", 1, 64 * TiB}}));
    LogCapture log;
    const quint64 noCeiling = std::numeric_limits<quint64>::max();
    // With the ceiling at the quint64 maximum, only free space can refuse the archive.
    EXPECT_TRUE(VantorLib::ZipExtractor(zipPath("huge.zip"), target(), noCeiling).extract().isEmpty());
    const QStringList messages = log.messages();
    ASSERT_EQ(messages.size(), 1);
    // The rest of the message depends on the disk, hence startsWith.
    EXPECT_TRUE(messages.first().startsWith("Refused archive " + zipPath("huge.zip")
                                            + ": unpacks to 70368744177664 bytes, only "))
        << messages.first().toStdString();
    EXPECT_THAT(everything(target()), testing::IsEmpty());
}

TEST_F(zip_test, broken_archives_leave_nothing_behind)
{
    // Neither a missing archive nor a file that is not a zip produces any path.
    EXPECT_TRUE(Common::extractDir(zipPath("missing.zip"), target()).isEmpty());
    QFile notZip(zipPath("not.zip"));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("this is not an archive");
    notZip.close();
    EXPECT_TRUE(Common::extractDir(zipPath("not.zip"), target()).isEmpty());

    // A stored entry whose bytes were changed after packing fails its CRC:
    // what was unpacked before it is removed again, the folders made for it
    // included.
    ASSERT_TRUE(makeZip(zipPath("crc.zip"),
                        {{"first/inner/first.txt", "first"}, {"second.txt", "UNTOUCHED-CONTENT"}}, 0));
    QFile zip(zipPath("crc.zip"));
    ASSERT_TRUE(zip.open(QIODevice::ReadWrite));
    QByteArray bytes = zip.readAll();
    const int at = bytes.indexOf("UNTOUCHED");
    // Greater than 0 also proves that the text was found, since indexOf returns -1 otherwise.
    ASSERT_GT(at, 0);
    bytes[at] = 'X';
    zip.seek(0);
    zip.write(bytes);
    zip.close();
    LogCapture log;
    EXPECT_TRUE(Common::extractDir(zipPath("crc.zip"), target()).isEmpty());
    // first/inner/first.txt and the folders made for it are removed again, leaving the target
    // empty.
    EXPECT_THAT(everything(target()), testing::IsEmpty());
    EXPECT_THAT(log.messages(), ElementsAre("Refused archive " + zipPath("crc.zip")
                                            + ": entry does not match its declared size or check sum: second.txt"));
}

TEST(zip_names_test, safe_names)
{
    // "..a" passes because only a whole ".." segment is refused. An empty name, a leading slash or
    // backslash, a drive prefix such as "c:" and a ".." segment with either separator all fail.
    const std::pair<const char*, bool> cases[] = {
        {"a.txt", true},       {"SYS/x/", true},  {"a..b", true},    {"..a", true},
        {"", false},           {"/abs", false},   {"\\abs", false},  {"c:x", false},
        {"..", false},         {"a/../b", false}, {"a\\..\\b", false}, {"a/..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VantorLib::ZipExtractor::isSafeName(QString::fromLatin1(c.first)), c.second) << c.first;
}
