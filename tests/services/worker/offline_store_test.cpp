// The offline file store of the offline-storage worker: reads from the
// application's offline folder and the built-in resources, writes to the
// private temporary data folder, and every name that leads elsewhere ("..",
// an absolute path outside, a link out) refused as a failed operation.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

#include <vector>

#include "OfflineStorePaths.h"
#include "services/worker/worker_fixture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/QueuedSignalSpy.h"
#include "support/qt/TestHome.h"

using VantorLib::CPStateFlags;
using VantorLib::OfflineStorePaths;

namespace {

// The answer flags of a successful and of a failed operation. The texts test shows 0x10 is
// FILE_OPERATION_FAILED.
const int kOk = 0x1;
const int kFailed = 0x10;

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// Makes the parent folders first, taken as everything before the last slash. Returns true only
// when every byte was written.
bool putFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The folders of one test: a store inside the application's offline folder
// (the worker's root), the temporary data folder for writes, and files
// outside both that nothing may reach.
class offline_store_test : public WorkerFixture {
protected:
    // Notes whether the offline folder already existed, so TearDown removes it only if this test
    // made it. The store name carries the process id. It then lays out a page, a secret outside, a
    // secret beside the offline folder, a link from the store to the outside secret and a link
    // that stays inside, and starts the worker with the store plus a trailing slash as its root.
    void SetUp() override
    {
        _readFolderExisted = QFileInfo(OfflineStorePaths::readFolder()).isDir();
        store = OfflineStorePaths::readFolder() + QStringLiteral("/offline-store-test-")
                + QString::number(QCoreApplication::applicationPid());
        temp = OfflineStorePaths::writeFolder();
        outside = TestHome::home() + QStringLiteral("/outside");
        ASSERT_TRUE(putFile(store + QStringLiteral("/ui/page.html"), "<p>page</p>"));
        ASSERT_TRUE(putFile(outside + QStringLiteral("/secret.txt"), "secret"));
        ASSERT_TRUE(putFile(beside + QStringLiteral("-secret.txt"), "secret"));
        ASSERT_TRUE(QFile::link(outside + QStringLiteral("/secret.txt"), store + QStringLiteral("/ui/escape.html")));
        ASSERT_TRUE(QFile::link(store + QStringLiteral("/ui/page.html"), store + QStringLiteral("/inner.html")));
        startLocalWorker(store + QLatin1Char('/'));
    }

    // Removes what tests recorded in madeInTemp, the store and the file beside it. The outside
    // folder under the test home is not removed here.
    void TearDown() override
    {
        for (const QString& made : qAsConst(madeInTemp))
            removeMade(made);
        QDir(store).removeRecursively();
        QFile::remove(beside + QStringLiteral("-secret.txt"));
        if (!_readFolderExisted)
            QDir().rmdir(OfflineStorePaths::readFolder());
    }

    // The spy is made before the queued call, so an answer that arrives early is not missed.
    // Returns the arguments of the last answer, or an empty list when the wait ends without one.
    QVariantList request(const char* slot, const char* answer, QGenericArgument a, QGenericArgument b = {})
    {
        QueuedSignalSpy spy(worker.get(), answer);
        EXPECT_TRUE(spy.isValid());
        EXPECT_TRUE(QMetaObject::invokeMethod(worker.get(), slot, Qt::QueuedConnection, a, b));
        return spy.wait() ? spy.last() : QVariantList();
    }

    // The answer holds the content first and the flags second.
    QVariantList read(const QString& file)
    {
        return request("SLOT_readOfflineFile", SIGNAL(SIGNAL_offLineFileRead(QByteArray,VantorLib::CPStateFlags)),
                       Q_ARG(QString, file));
    }

    int write(const QString& file, const QByteArray& data)
    {
        const QVariantList answer = request("SLOT_writeOfflineFile",
                                            SIGNAL(SIGNAL_offLineFileWrote(VantorLib::CPStateFlags)),
                                            Q_ARG(QString, file), Q_ARG(QByteArray, data));
        // On a timeout, value(0) is an invalid QVariant that casts to flags 0, so the comparison
        // fails without a crash.
        return int(qvariant_cast<CPStateFlags>(answer.value(0)));
    }

    int exists(const QString& file)
    {
        const QVariantList answer = request("SLOT_isOfflineFile",
                                            SIGNAL(SIGNAL_offLineFileExists(VantorLib::CPStateFlags)),
                                            Q_ARG(QString, file));
        return int(qvariant_cast<CPStateFlags>(answer.value(0)));
    }

    // Removes a link as a link, never what it leads to, and a folder with
    // what it holds.
    static void removeMade(const QString& path)
    {
        // isFile and isDir follow links, so isSymLink is asked first. A link to a folder is then
        // removed as a link, keeping the folder it leads to.
        const QFileInfo made(path);
        if (made.isSymLink() || made.isFile())
            QFile::remove(path);
        else if (made.isDir())
            QDir(path).removeRecursively();
    }

    // The worker's root, inside the offline read folder.
    QString store;
    // The only folder writes may reach.
    QString temp;
    // A folder under the test home that no read or write may reach.
    QString outside;
    // What a test made in the temporary data folder, removed after it (the
    // folder outlives the test).
    QStringList madeInTemp;
    // A file in the application's folder, next to the offline folder.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/offline-store-test-")
                           + QString::number(QCoreApplication::applicationPid());

private:
    // Whether the offline read folder existed before SetUp made the store in it.
    bool _readFolderExisted = false;
};

}  // namespace

// Resource paths and paths inside the store can be read, and relative names resolve against the
// store. A link that stays inside reads; a link leading outside fails, as do a missing file, a
// folder, and paths whose .. climb two levels to the file beside the offline folder.
TEST_F(offline_store_test, reads_only_resources_and_files_inside_the_offline_folder)
{
    struct Case {
        QString file;
        int flags;
        QByteArray content;
    };
    const std::vector<Case> cases{
        {QStringLiteral(":/resources/config.xml"), kOk, contentOf(QStringLiteral(":/resources/config.xml"))},
        {store + QStringLiteral("/ui/page.html"), kOk, "<p>page</p>"},
        {QStringLiteral("ui/page.html"), kOk, "<p>page</p>"},  // below the worker's root
        {store + QStringLiteral("/inner.html"), kOk, "<p>page</p>"},
        {store + QStringLiteral("/ui/none.html"), kFailed, ""},
        {store + QStringLiteral("/ui"), kFailed, ""},
        {store + QStringLiteral("/../../offline-store-test-") + QString::number(QCoreApplication::applicationPid())
             + QStringLiteral("-secret.txt"),
         kFailed, ""},
        {QStringLiteral("../../offline-store-test-") + QString::number(QCoreApplication::applicationPid())
             + QStringLiteral("-secret.txt"),
         kFailed, ""},
        {outside + QStringLiteral("/secret.txt"), kFailed, ""},
        {store + QStringLiteral("/ui/escape.html"), kFailed, ""},
    };
    // Only log lines written during these reads are checked, and none are expected, so failed
    // reads log nothing.
    const int logFrom = log.lines().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QVariantList answer = read(c.file);
        ASSERT_EQ(answer.size(), 2);
        EXPECT_EQ(int(qvariant_cast<CPStateFlags>(answer.at(1))), c.flags);
        EXPECT_EQ(answer.at(0).toByteArray(), c.content);
    }
    EXPECT_THAT(log.messages().mid(logFrom), testing::IsEmpty());
}

TEST_F(offline_store_test, tells_existing_files_only_inside_the_offline_folder)
{
    // 0x40 answers for a file in the store, also with a leading slash. 0x20, which the texts test
    // names FILE_OR_DIR_NOT_FOUND, answers for a folder, a missing file, a link leading out and a
    // path through "..".
    EXPECT_EQ(exists(QStringLiteral("ui/page.html")), 0x40);
    EXPECT_EQ(exists(QStringLiteral("/ui/page.html")), 0x40);
    EXPECT_EQ(exists(QStringLiteral("ui")), 0x20);
    EXPECT_EQ(exists(QStringLiteral("ui/none.html")), 0x20);
    EXPECT_EQ(exists(QStringLiteral("ui/escape.html")), 0x20);
    EXPECT_EQ(exists(QStringLiteral("../../offline-store-test-") + QString::number(QCoreApplication::applicationPid())
                     + QStringLiteral("-secret.txt")),
              0x20);
}

TEST_F(offline_store_test, writes_inside_the_temporary_data_folder_creating_its_folders)
{
    // Recorded before the write, so TearDown removes the folder even when an expectation fails.
    madeInTemp.append(temp + QStringLiteral("/resources/a1b2c3d"));
    const QString file = temp + QStringLiteral("/resources/a1b2c3d/maps/tile.bin");
    EXPECT_EQ(write(file, "first content"), kOk);
    EXPECT_EQ(contentOf(file), QByteArray("first content"));
    // The 5-byte write replaces the 13-byte content entirely, leaving no tail of the first.
    EXPECT_EQ(write(file, "short"), kOk);
    EXPECT_EQ(contentOf(file), QByteArray("short"));
}

// Each case must fail with exactly one refusal line: a ".." that climbs out, a path in the home
// folder, a relative name, a link to a file outside, a path through a link to a folder outside,
// and a folder itself. The file behind the first link must keep its content.
TEST_F(offline_store_test, refuses_writes_that_leave_the_temporary_data_folder)
{
    madeInTemp << temp + QStringLiteral("/linked.txt") << temp + QStringLiteral("/linked-folder")
               << temp + QStringLiteral("/a-folder");
    ASSERT_TRUE(putFile(outside + QStringLiteral("/target.txt"), "untouched"));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/target.txt"), temp + QStringLiteral("/linked.txt")));
    ASSERT_TRUE(QFile::link(outside, temp + QStringLiteral("/linked-folder")));
    ASSERT_TRUE(QDir().mkpath(temp + QStringLiteral("/a-folder")));
    struct Case {
        QString file;
        QString mustNotExist;  // what a write that escaped would have made
    };
    const std::vector<Case> cases{
        {temp + QStringLiteral("/resources/../../escaped.txt"), temp + QStringLiteral("/../escaped.txt")},
        {TestHome::home() + QStringLiteral("/.profile-extra"), TestHome::home() + QStringLiteral("/.profile-extra")},
        {QStringLiteral("relative/name.txt"), QStringLiteral("relative/name.txt")},
        {temp + QStringLiteral("/linked.txt"), QString()},
        {temp + QStringLiteral("/linked-folder/new.txt"), outside + QStringLiteral("/new.txt")},
        {temp + QStringLiteral("/a-folder"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Counting from the log length before each write ties the one expected line to this case.
        const int logFrom = log.lines().size();
        EXPECT_EQ(write(c.file, "payload"), kFailed);
        const QStringList lines = log.messages().mid(logFrom);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first(), QStringLiteral(" ERROR: Refused offline file write, the path leaves the temporary "
                                                "data folder or is no plain file: ")
                                     + c.file);
        // Cases with no place to check leave mustNotExist empty.
        if (!c.mustNotExist.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.mustNotExist));
        }
    }
    EXPECT_EQ(contentOf(outside + QStringLiteral("/target.txt")), QByteArray("untouched"));
}

// A file named blocker stands where a folder is needed, so making blocker/inner fails. The one log
// line names that folder instead of giving the refusal line.
TEST_F(offline_store_test, a_folder_that_cannot_be_made_fails_the_write_with_its_line)
{
    madeInTemp.append(temp + QStringLiteral("/blocker"));
    ASSERT_TRUE(putFile(temp + QStringLiteral("/blocker"), "a file where a folder should be"));
    const int logFrom = log.lines().size();
    EXPECT_EQ(write(temp + QStringLiteral("/blocker/inner/x.txt"), "payload"), kFailed);
    EXPECT_THAT(log.messages().mid(logFrom),
                testing::ElementsAre(QStringLiteral("Could not create folder: ") + temp
                                     + QStringLiteral("/blocker/inner")));
}
