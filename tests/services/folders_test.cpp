/*
 * Tests how Common builds the application's data folders and how it deletes and measures folder
 * trees, against the home and temp folders set up by the test support. Small helpers read a path's
 * permission bits without following links, write files together with their parent folders, and
 * make symbolic links. The fixture points TMPDIR at a fresh folder for each test and restores it
 * afterwards. The tests check that the shared per-user folder under the temp path ends with mode
 * 0700, and that a planted link or another user's folder at that name sends data under the home
 * folder instead. They also check that update folder names cannot step outside their parent, that
 * deleting and sizing never follow links, and how file paths and user tags are handled.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Common.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/TestHome.h"

using VantorLib::Common;

namespace {

// Uses lstat, so a symbolic link reports its own mode and not its target's. The 07777 mask keeps
// the permission, setuid, setgid and sticky bits and drops the file type, so an owner-only folder
// gives 0700. If lstat fails, the expectation records the path and the zeroed info makes the
// result 0.
unsigned mode(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// Makes the parent folders first, so a nested path such as "sub/deeper/b.txt" can be written in
// one call. The file is closed when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The target need not exist, which is how the dangling link in the deletion test is made.
void link(const QString& target, const QString& name)
{
    ASSERT_TRUE(QFile::link(target, name)) << name.toStdString();
}

// Points the temporary folder at a fresh folder for one test.
class folders_tmp_test : public testing::Test {
protected:
    // Saves TMPDIR before replacing it so that TearDown can put it back. QDir::tempPath reads
    // TMPDIR on Unix, so Common's shared folder is made inside tmp.
    void SetUp() override
    {
        saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    }
    void TearDown() override { qputenv("TMPDIR", saved); }

    // The per-user name Common is expected to use under the temp folder: "kelvo-" followed by the
    // effective user id, for example ".../kelvo-1000" for user id 1000.
    QString sharedName() const { return tmp.path() + QStringLiteral("/kelvo-") + QString::number(::geteuid()); }

    // The folder TMPDIR points at during the test. It is removed with its contents when the
    // fixture is destroyed.
    QTemporaryDir tmp;
    // A folder outside the tested tree that serves as a link target. Its contents must survive
    // every deletion.
    QTemporaryDir outside;
    QByteArray saved;
};

}  // namespace

TEST(folders_test, data_folders_are_created_on_demand)
{
    // Built the same way as sharedName, but from the current temp path, which is not replaced in
    // this test.
    const QString base = QDir::tempPath() + QStringLiteral("/kelvo-") + QString::number(::geteuid());
    // Guards the deletion on the next line: base must lie under the test home root, so only test
    // data can be removed.
    ASSERT_TRUE(base.startsWith(TestHome::root()));
    // Clears leftovers from earlier runs, so that creation on demand starts from nothing.
    Common::deleteLocalDirectory(base);

    // Asking for the backup path alone must make both base and base/backups, with base narrowed to
    // 0700.
    const QString backups = Common::getBackupDataPath();
    EXPECT_EQ(backups, base + QStringLiteral("/backups"));
    EXPECT_TRUE(QFileInfo(backups).isDir());
    EXPECT_EQ(mode(base), 0700u);

    // Each pair holds a getter's result and the path expected from it. The getters run while the
    // array is initialised, and each must also leave its folder in place. The temp files path is
    // base itself, while home files and logs sit under the test home's "kelvo" folder.
    const std::pair<QString, QString> paths[] = {
        {Common::getTempFilesDataPath(), base},
        {Common::getSelfUpdateDataPath(), base + QStringLiteral("/selfupdate")},
        {Common::getFWUpdateDataPath(), base + QStringLiteral("/fwupdate")},
        {Common::getFWUpdateDataPath(QStringLiteral("0000ABCD")), base + QStringLiteral("/fwupdate/0000ABCD")},
        {Common::getHomeFilesDataPath(), TestHome::home() + QStringLiteral("/kelvo")},
        {Common::getLogPath(), TestHome::home() + QStringLiteral("/kelvo/logs")},
    };
    for (const auto& p : paths) {
        EXPECT_EQ(p.first, p.second);
        EXPECT_TRUE(QFileInfo(p.first).isDir()) << p.first.toStdString();
    }
}

// A device's update folder is named by one plain name: anything that
// would lead elsewhere is refused, and no folder is made for it.
TEST(folders_test, an_update_folder_name_that_leads_elsewhere_is_refused)
{
    const QString updates = Common::getFWUpdateDataPath();
    // The names cover the parent and current entries, nested and absolute paths, a backslash and
    // an embedded NUL. Each must give an empty string.
    for (const QString& sub : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../x"),
                               QStringLiteral("a/b"), QStringLiteral("/tmp"), QStringLiteral("a\\b"),
                               QStringLiteral("a") + QChar(0)}) {
        EXPECT_EQ(Common::getFWUpdateDataPath(sub), QString()) << sub.toStdString();
    }
    // No folder may be made as a side effect; "../x" would have landed beside the updates folder.
    EXPECT_FALSE(QFileInfo::exists(updates + QStringLiteral("/../x")));
    EXPECT_FALSE(QFileInfo::exists(updates + QStringLiteral("/a")));
}

TEST_F(folders_tmp_test, a_wider_mode_is_narrowed)
{
    // Pre-makes the shared folder, and the next line opens it to all with chmod, which is not
    // limited by the umask.
    ASSERT_TRUE(QDir().mkdir(sharedName()));
    ASSERT_EQ(::chmod(QFile::encodeName(sharedName()).constData(), 0777), 0);
    // The folder is kept at the same path, and only its mode is narrowed to 0700.
    EXPECT_EQ(Common::getTempFilesDataPath(), sharedName());
    EXPECT_EQ(mode(sharedName()), 0700u);
}

TEST_F(folders_tmp_test, a_planted_link_is_not_used)
{
    // The shared name is a symbolic link to a folder outside the test tree.
    link(outside.path(), sharedName());
    const QString folder = Common::getBackupDataPath();
    // With the link refused, data falls back to a "tmp" folder under the home's "kelvo" folder.
    EXPECT_EQ(folder, TestHome::home() + QStringLiteral("/kelvo/tmp/backups"));
    EXPECT_EQ(mode(TestHome::home() + QStringLiteral("/kelvo/tmp")), 0700u);
    // Nothing may have been written through the link.
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

TEST_F(folders_tmp_test, a_folder_of_another_user_is_not_used)
{
    ASSERT_TRUE(QDir().mkdir(sharedName()));
    // Handing the folder to another user id needs root, so the test is skipped otherwise.
    if (::geteuid() != 0 || ::chown(QFile::encodeName(sharedName()).constData(), 65534, 65534) != 0)
        GTEST_SKIP() << "giving a folder away needs root";
    // A folder owned by someone else is refused in the same way as a link, and the home fallback
    // is used.
    EXPECT_EQ(Common::getTempFilesDataPath(), TestHome::home() + QStringLiteral("/kelvo/tmp"));
    EXPECT_TRUE(QDir(sharedName()).isEmpty());
}

TEST_F(folders_tmp_test, deleting_removes_links_but_never_what_they_point_at)
{
    // keep.txt is the file that must survive every deletion below.
    writeFile(outside.filePath(QStringLiteral("keep.txt")), "outside");
    const QString folder = tmp.filePath(QStringLiteral("tree"));
    writeFile(folder + QStringLiteral("/a.txt"), "a");
    writeFile(folder + QStringLiteral("/sub/deeper/b.txt"), "b");
    // The tree gets a link to a folder, a link to a file and, two lines down, a link to a path
    // that does not exist.
    link(outside.path(), folder + QStringLiteral("/sub/to_outside_folder"));
    link(outside.filePath(QStringLiteral("keep.txt")), folder + QStringLiteral("/to_outside_file"));
    link(tmp.filePath(QStringLiteral("nowhere")), folder + QStringLiteral("/broken"));

    // Links inside the tree are removed as links, and the call reports success.
    EXPECT_TRUE(Common::deleteLocalDirectory(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));

    // This time the path handed to deleteLocalDirectory is itself a link to outside. Afterwards no
    // link is left at that name, and the target's file is still there.
    link(outside.path(), tmp.filePath(QStringLiteral("top_link")));
    EXPECT_TRUE(Common::deleteLocalDirectory(tmp.filePath(QStringLiteral("top_link"))));
    EXPECT_FALSE(QFileInfo(tmp.filePath(QStringLiteral("top_link"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("keep.txt"))));
}

TEST_F(folders_tmp_test, deleting_stops_at_hidden_entries)
{
    // Deleting a path that does not exist counts as success.
    EXPECT_TRUE(Common::deleteLocalDirectory(tmp.filePath(QStringLiteral("missing"))));

    const QString folder = tmp.filePath(QStringLiteral("tree"));
    writeFile(folder + QStringLiteral("/.hidden"), "h");
    writeFile(folder + QStringLiteral("/visible.txt"), "v");
    // A hidden entry makes the call return false and is left in place. The visible file is still
    // removed, so the deletion is partial.
    EXPECT_FALSE(Common::deleteLocalDirectory(folder));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/.hidden")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/visible.txt")));
}

TEST_F(folders_tmp_test, size_counts_visible_files_and_follows_no_link)
{
    const QString folder = tmp.filePath(QStringLiteral("tree"));
    // Both a missing folder and an empty one measure 0.
    EXPECT_EQ(Common::getDirTotalSize(folder), 0u);
    QDir().mkpath(folder);
    EXPECT_EQ(Common::getDirTotalSize(folder), 0u);

    // Only the two visible files count, 10 + 20 = 30. The hidden file and the hidden folder (100
    // bytes each) are skipped, as are the links to the 1000-byte file and to outside. The loop
    // link back to the folder would recurse without end if it were followed.
    writeFile(folder + QStringLiteral("/ten.bin"), QByteArray(10, 'x'));
    writeFile(folder + QStringLiteral("/sub/deeper/twenty.bin"), QByteArray(20, 'x'));
    writeFile(folder + QStringLiteral("/.hidden"), QByteArray(100, 'x'));
    writeFile(folder + QStringLiteral("/.hidden_folder/inside.bin"), QByteArray(100, 'x'));
    writeFile(outside.filePath(QStringLiteral("big.bin")), QByteArray(1000, 'x'));
    link(outside.filePath(QStringLiteral("big.bin")), folder + QStringLiteral("/to_big"));
    link(outside.path(), folder + QStringLiteral("/to_outside"));
    link(folder, folder + QStringLiteral("/sub/loop"));
    EXPECT_EQ(Common::getDirTotalSize(folder), 30u);
}

TEST(folders_test, file_paths)
{
    // Only the two absolute paths whose last part has both a name and an extension are file paths.
    // A missing extension, a missing name, an empty string, two dots in "a.b.c", or a dot in a
    // folder part as in "/U/0.1/X.BPB" each give false.
    const std::pair<const char*, bool> cases[] = {
        {"/DEVICE.BPB", true},  {"/U/0/S/SPORT.BPB", true}, {"/U/0", false}, {"", false},
        {".BPB", false},        {"DEVICE.", false},         {"a.b.c", false}, {"/U/0.1/X.BPB", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Common::isFilePath(QString::fromLatin1(c.first)), c.second) << c.first;
}

TEST(folders_test, user_placeholders)
{
    const QStringList items{"/U/[USER]/S/", "/DEVICE.BPB", "[USER]/[USER]"};
    // An item with [USER] is repeated once per user, in the users' order, with every tag in the
    // item replaced by the same user. Items without a tag appear once, and the result keeps the
    // items' order.
    EXPECT_THAT(Common::replaceUserTags(items, {"0", "1"}),
                testing::ElementsAre("/U/0/S/", "/U/1/S/", "/DEVICE.BPB", "0/0", "1/1"));
    // With no users, tagged items vanish and untagged ones remain.
    EXPECT_THAT(Common::replaceUserTags(items, {}), testing::ElementsAre("/DEVICE.BPB"));
}
