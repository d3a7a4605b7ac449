// A file that a download stored in the device's offline folder, copied onto
// the device: only files of that folder go, the transfer is reported in
// one line, and failures count no bytes.
#include <QDir>
#include <QFile>

#include "Common.h"
#include "TransferRate.h"
#include "services/worker/operation_fixture.h"

using VantorLib::CPStateFlags;

namespace {

#define FILE_WROTE SIGNAL(SIGNAL_fileWrote(VantorLib::TCData,qlonglong,VantorLib::CPStateFlags))

// The length is given explicitly because the bytes hold a zero. These 7 bytes are the "write size:
// 7" in the transfer line.
const QByteArray kMap("MAP\x00\x01\x02\xff", 7);
const QString kTarget = QStringLiteral("/MAPS/A.MAP");

class worker_offline_to_device_test : public OperationFixture {
protected:
    worker_offline_to_device_test()
    {
        // Writing a.map into the device's offline folder creates that folder. /MAPS is added so
        // the target's folder exists on the fake link. The worker starts only after both are in
        // place.
        folder = VantorLib::Common::getDeviceOfflineDataPath(kDeviceId);
        put(folder + QStringLiteral("/a.map"), kMap);
        link.add_directory("/MAPS");
        startWorker();
    }

    static void put(const QString& path, const QByteArray& bytes)
    {
        // Parent folders are made first, so a file can go into a folder that does not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }

    QVariantList copy(const QString& source, const QString& target = kTarget)
    {
        return answerOf(FILE_WROTE, [&] {
            // The device file is later compared with the stored file, so these bytes must not be
            // what reaches the device.
            worker->SLOT_writeOfflineFileToTC(request, source, target, QByteArray("not what is sent"));
        });
    }

    QString folder;
};

}  // namespace

TEST_F(worker_offline_to_device_test, the_offline_folder_is_the_devices_own)
{
    // The folder name is the device id in lower-case hex with no zero padding: 0xABCDEF gives
    // "abcdef", not "00abcdef".
    EXPECT_EQ(folder, VantorLib::Common::getTempFilesDataPath() + QStringLiteral("/resources/12ab34cd"));
    EXPECT_EQ(VantorLib::Common::getDeviceOfflineDataPath(0xABCDEFull),
              VantorLib::Common::getTempFilesDataPath() + QStringLiteral("/resources/abcdef"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(worker_offline_to_device_test, sends_the_stored_file_and_reports_the_transfer)
{
    const QVariantList answer = copy(folder + QStringLiteral("/a.map"));
    EXPECT_EQ(link.file(kTarget.toStdString()), kMap.toStdString());
    EXPECT_EQ(answer.value(1).toLongLong(), kMap.size());
    EXPECT_EQ(flagsAt(answer, 2), CPStateFlags(VantorLib::OK));
    // The fake link takes well under a second.
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("write size: 7 duration: 00:00:00, rate (MB/sec): inf")});
}

TEST_F(worker_offline_to_device_test, the_transfer_line_formats_size_duration_and_rate)
{
    struct Case {
        qint64 bytes;
        qint64 seconds;
        const char* line;
    };
    // The rate is bytes / 1e6 / seconds, printed to six significant digits: 3000000/2 gives 1.5,
    // 1234567/3 gives 0.411522 and 2e12/1 gives 2e+06. For 90000 seconds the hours wrap past 24
    // and print as 01:00:00, while the rate still uses all 90000 seconds (0.1). 5/0 gives inf and
    // 0/0 gives nan.
    const Case cases[] = {
        {3000000, 2, "write size: 3000000 duration: 00:00:02, rate (MB/sec): 1.5"},
        {1234567, 3, "write size: 1234567 duration: 00:00:03, rate (MB/sec): 0.411522"},
        {2000000000000, 1, "write size: 2000000000000 duration: 00:00:01, rate (MB/sec): 2e+06"},
        {9000000000, 90000, "write size: 9000000000 duration: 01:00:00, rate (MB/sec): 0.1"},  // 25 hours
        {5, 0, "write size: 5 duration: 00:00:00, rate (MB/sec): inf"},
        {0, 0, "write size: 0 duration: 00:00:00, rate (MB/sec): nan"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VantorLib::TransferRate::describe(c.bytes, c.seconds), QLatin1String(c.line));
}

TEST_F(worker_offline_to_device_test, sources_outside_the_devices_offline_folder_are_refused)
{
    const QString home = VantorLib::Common::getHomeFilesDataPath();
    put(home + QStringLiteral("/private.txt"), "user data");
    put(VantorLib::Common::getDeviceOfflineDataPath(0x1234) + QStringLiteral("/b.map"), kMap);
    QDir().mkpath(folder + QStringLiteral("/sub"));
    QFile::link(home + QStringLiteral("/private.txt"), folder + QStringLiteral("/link.map"));

    // The list covers a file elsewhere, a path that climbs out with "..", a link pointing out,
    // another device's folder, the folder itself, a subfolder and a bare relative name.
    const QString refused[] = {
        home + QStringLiteral("/private.txt"),
        folder + QLatin1Char('/') + QDir(folder).relativeFilePath(home + QStringLiteral("/private.txt")),
        folder + QStringLiteral("/link.map"),
        VantorLib::Common::getDeviceOfflineDataPath(0x1234) + QStringLiteral("/b.map"),
        folder + QStringLiteral("/"),  // no stored name: the folder itself
        folder + QStringLiteral("/sub"),
        QStringLiteral("a.map"),
    };
    for (const QString& source : refused) {
        const QVariantList answer = copy(source);
        EXPECT_EQ(answer.value(1).toLongLong(), 0) << source.toStdString();
        EXPECT_EQ(flagsAt(answer, 2), flags(0x12)) << source.toStdString();
    }
    // None of the refused sources reaches the device.
    EXPECT_TRUE(link.calls().empty());
    // The message names the source as given, so the plain home path appears exactly once; the ".."
    // form is logged in its own spelling.
    EXPECT_EQ(log.messages().count(QStringLiteral("Refused file outside the device's offline folder: ") + home
                                   + QStringLiteral("/private.txt")),
              1);
}

TEST_F(worker_offline_to_device_test, a_missing_source_is_logged_and_leaves_the_device_alone)
{
    // A missing file inside the folder passes the folder check and fails only when it is opened.
    const QString source = folder + QStringLiteral("/gone.map");
    const QVariantList answer = copy(source);
    EXPECT_EQ(answer.value(1).toLongLong(), 0);
    EXPECT_EQ(flagsAt(answer, 2), flags(0x12));
    EXPECT_EQ(log.messages().value(0), QStringLiteral("Unable to open file for read: ") + source);
    EXPECT_TRUE(link.calls().empty());
}

TEST_F(worker_offline_to_device_test, failures_of_the_transfer_count_no_bytes)
{
    const QString source = folder + QStringLiteral("/a.map");
    // For every row, a failed copy counts no bytes.
    expectOutcomes(op::write, fileOperationRows(0x2010, 0x12, 0x1010), [&] {
        const QVariantList answer = copy(source);
        EXPECT_EQ(answer.value(1).toLongLong(), 0);
        return flagsAt(answer, 2);
    });
    EXPECT_EQ(flagsAt(copy(source, QString()), 2), flags(0x12));  // the library refuses the path
    // No transfer line is logged after any failure.
    EXPECT_FALSE(log.messages().join(QLatin1Char('\n')).contains(QStringLiteral("write size")));

    // Another standard exception has a line of its own here.
    link.fail_next(op::write, std::make_exception_ptr(std::runtime_error("disk on fire")));
    const int before = log.messages().size();
    // The exception's own text is placed in the log line.
    EXPECT_EQ(flagsAt(copy(source), 2), flags(0x12));
    EXPECT_EQ(messagesSince(before).value(0), QStringLiteral(" ERROR: Failed! Exception caught: disk on fire"));
}
