// A worker without a device: file reads and writes below its root folder,
// fixed answers for the rest, and no path that leads out of the folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "services/worker/operation_fixture.h"

using testing::ElementsAre;
using VantorLib::CPStateFlags;
using VantorLib::TCData;

namespace {

// The answer list that answerOf returns follows the signal's arguments in order: the request, then
// the bytes read or the count written, then the state flags. That is why the tests read value(1)
// and flagsAt(answer, 2).
#define FILE_READ SIGNAL(SIGNAL_fileRead(VantorLib::TCData,QByteArray,VantorLib::CPStateFlags))
#define FILE_WROTE SIGNAL(SIGNAL_fileWrote(VantorLib::TCData,qlonglong,VantorLib::CPStateFlags))

// Only this content is written outside the root folder; the escape test checks it is unchanged.
// Its first three bytes also serve as ordinary content written inside the folder.
const QByteArray kSecret("not for the page");
// The length is given explicitly because the literal holds a zero byte, which would otherwise end
// the array after two bytes.
const QByteArray kBytes("\x08\x02\x00\x10", 4);

// <temp>/tc is the worker's folder, with U/0/A.BPB; <temp>/outside holds
// secret.txt, which no request may read or overwrite. Inside the folder,
// links lead out of it: U/out (to the folder outside/inner), U/leak (to the
// secret) and U/dangling (to outside/planted.txt, which does not exist).
class worker_local_files_test : public OperationFixture {
protected:
    // The tree and its links are built before startLocalWorker, so the worker starts on a root
    // that already exists. The results of the QFile::link calls are not checked here.
    worker_local_files_test()
    {
        root = top.path() + QStringLiteral("/tc");
        outside = top.path() + QStringLiteral("/outside");
        QDir().mkpath(root + QStringLiteral("/U/0"));
        QDir().mkpath(outside + QStringLiteral("/inner"));
        put(root + QStringLiteral("/U/0/A.BPB"), kBytes);
        put(outside + QStringLiteral("/secret.txt"), kSecret);
        // U/out points to a folder, so "/U/out/../secret.txt" means one thing as text and another
        // once the link is followed.
        QFile::link(outside + QStringLiteral("/inner"), root + QStringLiteral("/U/out"));
        QFile::link(outside + QStringLiteral("/secret.txt"), root + QStringLiteral("/U/leak"));
        // The target does not exist, so a write through this link would create
        // outside/planted.txt; the escape test checks that it never appears.
        QFile::link(outside + QStringLiteral("/planted.txt"), root + QStringLiteral("/U/dangling"));
        // Request paths are appended to this root as they are: a read of "/U/0/NONE.BPB" is logged
        // as root + "/U/0/NONE.BPB".
        startLocalWorker(root);
    }

    // A failed ASSERT_TRUE here leaves only this helper, not the test that called it.
    static void put(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }
    // A file that cannot be opened gives an empty array, so a missing file compares equal to an
    // empty one.
    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The lambda captures by reference, which is valid only because answerOf runs it before
    // returning.
    QVariantList read(const QString& file)
    {
        return answerOf(FILE_READ, [&] { worker->SLOT_readFile(request, file); });
    }
    QVariantList write(const QString& file, const QByteArray& bytes)
    {
        return answerOf(FILE_WROTE, [&] { worker->SLOT_writeFile(request, file, bytes); });
    }

    // QTemporaryDir removes the whole tree, links included, when the fixture is destroyed.
    QTemporaryDir top;
    QString root;
    QString outside;
};

}  // namespace

TEST_F(worker_local_files_test, reads_and_writes_below_the_root_folder)
{
    QVariantList answer = read(QStringLiteral("/U/0/A.BPB"));
    EXPECT_EQ(answer.value(1).toByteArray(), kBytes);
    EXPECT_EQ(flagsAt(answer, 2), CPStateFlags(VantorLib::OK));

    // The count in the answer is the number of bytes written: 3 for kSecret.left(3).
    answer = write(QStringLiteral("/U/0/B.BPB"), kSecret.left(3));
    EXPECT_EQ(answer.value(1).toLongLong(), 3);
    EXPECT_EQ(flagsAt(answer, 2), CPStateFlags(VantorLib::OK));
    EXPECT_EQ(contentOf(root + QStringLiteral("/U/0/B.BPB")), kSecret.left(3));
    // Successful reads and writes log nothing.
    EXPECT_TRUE(log.messages().isEmpty());

    // A root folder reached through a link is still the same folder.
    const QString linked = top.path() + QStringLiteral("/linked-tc");
    ASSERT_TRUE(QFile::link(root, linked));
    // The worker restarts on a link to the same folder. The read finds the file written through
    // the real root, so a root reached through a link passes the containment check.
    startLocalWorker(linked);
    EXPECT_EQ(read(QStringLiteral("/U/0/B.BPB")).value(1).toByteArray(), kSecret.left(3));
    // A local worker never touches the fake device link.
    EXPECT_TRUE(link.calls().empty());
}

TEST_F(worker_local_files_test, files_that_do_not_open_are_logged)
{
    QVariantList answer = read(QStringLiteral("/U/0/NONE.BPB"));
    EXPECT_TRUE(answer.value(1).toByteArray().isEmpty());
    // 0x12 is the failure answer whose flags the log below spells out as GENERAL_ERROR and
    // FILE_OPERATION_FAILED.
    EXPECT_EQ(flagsAt(answer, 2), flags(0x12));

    answer = write(QStringLiteral("/NO/FOLDER.BPB"), kBytes);
    EXPECT_EQ(answer.value(1).toLongLong(), 0);
    EXPECT_EQ(flagsAt(answer, 2), flags(0x12));
    // A write does not create missing parent folders.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/NO")));

    // The read message carries the full local path, while the write message carries only the
    // request path, with a space before its colon. Each failure is followed by one line per flag
    // that is set.
    EXPECT_THAT(log.messages(),
                ElementsAre(QStringLiteral("Unable to open file for read: ") + root + QStringLiteral("/U/0/NONE.BPB"),
                            QStringLiteral("CPStateFlag: GENERAL_ERROR"),
                            QStringLiteral("CPStateFlag: FILE_OPERATION_FAILED"),
                            QStringLiteral("Unable to open file for write : /NO/FOLDER.BPB"),
                            QStringLiteral("CPStateFlag: GENERAL_ERROR"),
                            QStringLiteral("CPStateFlag: FILE_OPERATION_FAILED")));
}

TEST_F(worker_local_files_test, paths_leading_out_of_the_folder_are_refused)
{
    const QString escapes[] = {
        QStringLiteral("/../outside/secret.txt"),
        QStringLiteral("/U/../../outside/secret.txt"),
        QStringLiteral("/U/out/../secret.txt"),  // ".." after a link leaves where the link went
        QStringLiteral("/U/out/planted.txt"),
        QStringLiteral("/U/leak"),
        QStringLiteral("/U/dangling"),
        QStringLiteral("/U/missing/../../../outside/secret.txt"),
        QStringLiteral("../outside/secret.txt"),
        QStringLiteral("x"),  // a sibling "tcx": no separator is added
    };
    for (const QString& path : escapes) {
        // Counting first lets messagesSince look only at this path's lines; the refusal is the
        // first line logged for the read.
        const int before = log.messages().size();
        QVariantList answer = read(path);
        EXPECT_TRUE(answer.value(1).toByteArray().isEmpty()) << path.toStdString();
        EXPECT_EQ(flagsAt(answer, 2), flags(0x12)) << path.toStdString();

        answer = write(path, kBytes);
        EXPECT_EQ(answer.value(1).toLongLong(), 0) << path.toStdString();
        EXPECT_EQ(flagsAt(answer, 2), flags(0x12)) << path.toStdString();
        // Only the read's refusal is checked at index 0; the write's refusal comes after the
        // read's flag lines.
        EXPECT_EQ(messagesSince(before).value(0),
                  QStringLiteral("Refused path outside the local training computer folder: ") + path);
    }
    // After every escape has been tried, the secret is intact and no file was created through a
    // link or beside the root.
    EXPECT_EQ(contentOf(outside + QStringLiteral("/secret.txt")), kSecret);
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/planted.txt")));
    EXPECT_FALSE(QFile::exists(outside + QStringLiteral("/inner/planted.txt")));
    EXPECT_FALSE(QFile::exists(top.path() + QStringLiteral("/tcx")));
}

TEST_F(worker_local_files_test, the_other_file_slots_answer_fixed_values)
{
    // These signals carry only the request and the flags, so the expected flags sit at index 1.
    // The slot name labels a failing case.
    struct Case {
        const char* slot;
        const char* signal;
        std::function<void()> call;
        unsigned answer;
    };
    const QString file = QStringLiteral("/U/0/A.BPB");
    // r and w alias fixture members; they stay valid for as long as the lambdas in cases are
    // called.
    const TCData& r = request;
    VantorLib::TCWorker& w = *worker;
    const Case cases[] = {
        {"mergeFile", SIGNAL(SIGNAL_fileMerged(VantorLib::TCData,VantorLib::CPStateFlags)),
         [&] { w.SLOT_mergeFile(r, file, kSecret); }, 0x4010},
        {"createDirectory", SIGNAL(SIGNAL_directoryCreated(VantorLib::TCData,VantorLib::CPStateFlags)),
         [&] { w.SLOT_createDirectory(r, QStringLiteral("/U/1")); }, 0},
        {"removeFile", SIGNAL(SIGNAL_fileRemoved(VantorLib::TCData,VantorLib::CPStateFlags)),
         [&] { w.SLOT_removeFile(r, file); }, 0x12},
        {"removeDirectory", SIGNAL(SIGNAL_directoryRemoved(VantorLib::TCData,VantorLib::CPStateFlags)),
         [&] { w.SLOT_removeDirectory(r, QStringLiteral("/U/0")); }, 0x12},
        {"removeEntry", SIGNAL(SIGNAL_entryRemoved(VantorLib::TCData,VantorLib::CPStateFlags)),
         [&] { w.SLOT_removeEntry(r, file); }, 0x12},
        {"removeEntries", SIGNAL(SIGNAL_entriesRemoved(VantorLib::TCData,VantorLib::CPStateFlags)),
         [&] { w.SLOT_removeEntries(r, {file}); }, 0x2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(flagsAt(answerOf(c.signal, c.call), 1), flags(c.answer)) << c.slot;

    // deleteEntry is called directly and returns its flags without sending a signal.
    EXPECT_EQ(worker->deleteEntry(file, kelvo::entry::file), flags(0x2));
    EXPECT_EQ(contentOf(root + file), kBytes);
    // None of the calls removed or created anything on disk.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/U/1")));
    // Only failures are logged: the creation's empty answer writes nothing.
    EXPECT_FALSE(log.messages().join(QLatin1Char('\n')).contains(QStringLiteral("Failed remove")));
    // Across all these calls, exactly one NOT_IMPLEMENTED line is logged.
    EXPECT_EQ(log.messages().count(QStringLiteral("CPStateFlag: NOT_IMPLEMENTED")), 1);
    EXPECT_TRUE(link.calls().empty());

    const QVariantList offline =
        answerOf(FILE_WROTE, [&] { w.SLOT_writeOfflineFileToTC(r, root + file, file, kBytes); });
    EXPECT_EQ(offline.value(1).toLongLong(), 0);
    EXPECT_EQ(flagsAt(offline, 2), flags(0x12));
}
