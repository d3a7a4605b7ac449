// Firmware update, single update file install and the debug interface: what
// reaches the device and in which order, the firmware folder emptied of an
// earlier package, packages outside the folder refused, the room check and
// every handled failure.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "Common.h"
#include "services/worker/operation_fixture.h"
#include "services/worker/session_holder.h"
#include "services/zip_fixture.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using VantorLib::Common;

namespace {

#define FIRMWARE_UPDATED SIGNAL(SIGNAL_firmwareUpdated(VantorLib::TCData,VantorLib::CPStateFlags))
#define UPDATE_INSTALLED SIGNAL(SIGNAL_KFTP_installUpdateCompleted(VantorLib::TCData,VantorLib::CPStateFlags))
#define ADB_ENABLED SIGNAL(SIGNAL_ADBenableCompleted(VantorLib::TCData,bool,VantorLib::CPStateFlags))

// The query id expected for switching the debug interface.
const int kSetAdbMode = 9;

// Gives the flags as plain bits so tests can compare them with hex values.
unsigned bits(VantorLib::CPStateFlags flags)
{
    return unsigned(int(flags));
}

QByteArray bytes(int size, char fill)
{
    return QByteArray(size, fill);
}

// The firmware folder is emptied and made again before the worker starts, so package() can write
// into it and no earlier package is found.
class worker_firmware_test : public OperationFixture {
protected:
    worker_firmware_test()
    {
        QDir(fw).removeRecursively();
        QDir().mkpath(fw);
        startWorker();
    }

    ~worker_firmware_test() override { QDir(fw).removeRecursively(); }

    // A package in the device's firmware folder.
    QString package(const QList<ZipEntry>& entries, const QString& name = QStringLiteral("package.zip"))
    {
        const QString path = fw + QLatin1Char('/') + name;
        EXPECT_TRUE(makeZip(path, entries)) << path.toStdString();
        return path;
    }

    // Answers the state flags, the answer's second argument. makeRoom asks the worker to check the
    // device's free room first.
    unsigned update(const QString& file, bool makeRoom = false)
    {
        return bits(flagsAt(answerOf(FIRMWARE_UPDATED, [&] { worker->SLOT_updateFW(request, file, makeRoom); }), 1));
    }

    unsigned install(const QString& file, bool makeRoom = false)
    {
        return bits(
            flagsAt(answerOf(UPDATE_INSTALLED, [&] { worker->SLOT_KFTP_installUpdate(request, file, makeRoom); }), 1));
    }

    // Device paths of the sent messages of one kind, in the order they were sent.
    std::vector<std::string> pathsOf(op operation) const
    {
        std::vector<std::string> paths;
        for (const auto& message : sentOf(operation))
            paths.push_back(message.path);
        return paths;
    }

    // Hidden entries are listed too, so a leftover such as ".stale" would show.
    QStringList firmwareFiles() const
    {
        return QDir(fw).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    const QString fw = Common::getFWUpdateDataPath(QStringLiteral("12AB34CD"));
};

}  // namespace

TEST_F(worker_firmware_test, a_package_goes_to_the_device_in_its_write_order)
{
    link.add_file("/SYS/A/OLD.BIN", "old");
    link.add_file("/SYS/KEEP/K.BIN", "kept");
    // Entries are deliberately scrambled. Writes follow a fixed order: BT, touch, the .SCU files
    // sorted ignoring case, the system image last. README.TXT is not sent.
    const QString file = package({{"SYSUPDAT.IMG", "image"},
                                  {"c.SCU", "c"},
                                  {"TCHUPDAT.BIN", "touch"},
                                  {"b.scu", "b"},
                                  {"A.SCU", "a"},
                                  {"BTUPDAT.BIN", "bt"},
                                  {"README.TXT", "not firmware"},
                                  {"SYS/A/NEW.BIN", "new"},
                                  {"SYS/MISSING/", ""}});
    EXPECT_EQ(update(file), 0x1u);

    // The package's SYS folders go first (one the device lacks silently),
    // then the images in their fixed order, the system image last.
    EXPECT_THAT(pathsOf(op::remove), ElementsAre("/SYS/A", "/SYS/MISSING"));
    EXPECT_THAT(pathsOf(op::write),
                ElementsAre("/BTUPDAT.BIN", "/TCHUPDAT.BIN", "/A.SCU", "/b.scu", "/c.SCU", "/SYSUPDAT.IMG"));
    EXPECT_EQ(link.file("/BTUPDAT.BIN"), "bt");
    EXPECT_EQ(link.file("/SYSUPDAT.IMG"), "image");
    EXPECT_FALSE(link.has_directory("/SYS/A"));
    EXPECT_TRUE(link.has_file("/SYS/KEEP/K.BIN"));
    EXPECT_FALSE(link.has_file("/SYS/A/NEW.BIN"));  // folder data is copied by its own request
    EXPECT_THAT(log.messages(), IsEmpty());

    // The unpacked files stay for the data copy; the package itself goes.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(fw + "/SYS/A/NEW.BIN"));
    // The expected 9 equals the package's entry count, the SYS/MISSING/ folder entry included. The
    // copy progress stays 0 because no data copy has run.
    EXPECT_EQ(VantorLib::__totalFileCount.load(), 9);
    EXPECT_EQ(VantorLib::__fileCopyProgress.load(), 0);
}

TEST_F(worker_firmware_test, an_earlier_package_leaves_nothing_to_flash)
{
    // The first package leaves BTUPDAT.BIN and OLD.SCU unpacked in the folder, and a hidden file
    // is added. The second update must flash only its own image, so the folder must be emptied of
    // all of them first.
    EXPECT_EQ(update(package({{"BTUPDAT.BIN", "old bt"}, {"OLD.SCU", "old"}, {"SYSUPDAT.IMG", "old image"}})), 0x1u);
    QFile hidden(fw + "/.stale");
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    const size_t before = link.sent_messages().size();

    EXPECT_EQ(update(package({{"SYSUPDAT.IMG", "new image"}}, QStringLiteral("second.zip"))), 0x1u);
    std::vector<std::string> written;
    const auto sent = link.sent_messages();
    for (size_t i = before; i < sent.size(); ++i)
        written.push_back(sent[i].path);
    EXPECT_THAT(written, ElementsAre("/SYSUPDAT.IMG"));
    EXPECT_EQ(link.file("/SYSUPDAT.IMG"), "new image");
    // Only the new image remains; second.zip itself was deleted after unpacking.
    EXPECT_THAT(firmwareFiles(), ElementsAre("SYSUPDAT.IMG"));
}

TEST_F(worker_firmware_test, a_package_without_its_system_image_fails_after_the_other_files)
{
    // 0x800002 is the firmware bit 0x800000 with 0x2. BT and X are written before the missing
    // image is found, so nothing checks for the image up front.
    EXPECT_EQ(update(package({{"BTUPDAT.BIN", "bt"}, {"X.SCU", "x"}})), 0x800002u);
    EXPECT_THAT(pathsOf(op::write), ElementsAre("/BTUPDAT.BIN", "/X.SCU"));
    EXPECT_THAT(log.messages(),
                ElementsAre(QStringLiteral("Unable to open file for read: ") + fw + "/SYSUPDAT.IMG",
                            QStringLiteral(" ERROR: Std exception thrown. Message: Unable to open file for read")));
}

TEST_F(worker_firmware_test, the_first_failed_write_ends_the_update)
{
    link.fail_next_at(op::write, "/TCHUPDAT.BIN", failure<kelvo::disk_full>());
    // 0x801000 is the firmware bit with disk-full's 0x1000. The system image, due last, is never
    // written.
    EXPECT_EQ(update(package({{"BTUPDAT.BIN", "bt"}, {"TCHUPDAT.BIN", "t"}, {"SYSUPDAT.IMG", "i"}})), 0x801000u);
    EXPECT_THAT(pathsOf(op::write), ElementsAre("/BTUPDAT.BIN", "/TCHUPDAT.BIN"));
    EXPECT_TRUE(link.has_file("/BTUPDAT.BIN"));
    EXPECT_FALSE(link.has_file("/SYSUPDAT.IMG"));
    EXPECT_THAT(log.messages(), ElementsAre(QStringLiteral(" ERROR: Disk full exception thrown."), testing::_));
}

TEST_F(worker_firmware_test, a_package_that_does_not_unpack_sends_nothing)
{
    // Made one at a time: each update empties the folder first.
    const std::function<QString()> packages[] = {
        [&] { return fw + "/missing.zip"; },
        [&] {
            QFile garbage(fw + "/garbage.zip");
            EXPECT_TRUE(garbage.open(QIODevice::WriteOnly));
            garbage.write("not a zip");
            return garbage.fileName();
        },
        [&] { return package({}, QStringLiteral("empty.zip")); },
        [&] { return package({{"../../escape.BIN", "x"}}, QStringLiteral("escaping.zip")); },
    };
    for (const auto& make : packages) {
        const QString file = make();
        const int from = log.messages().size();
        EXPECT_EQ(update(file), 0x800002u) << file.toStdString();
        EXPECT_TRUE(messagesSince(from).contains(QStringLiteral("Extracted firmware.zip directory was empty.")))
            << file.toStdString();
    }
    EXPECT_TRUE(link.sent_messages().empty());
    // The escaping entry was not unpacked outside the folder either.
    EXPECT_FALSE(QFileInfo::exists(fw + "/../../escape.BIN"));
}

TEST_F(worker_firmware_test, a_file_outside_the_firmware_folder_is_refused_and_kept)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString outside = elsewhere.filePath(QStringLiteral("package.zip"));
    ASSERT_TRUE(makeZip(outside, {{"SYSUPDAT.IMG", "foreign"}}));
    const QString otherDevice = Common::getFWUpdateDataPath(QStringLiteral("0000BEEF")) + "/package.zip";
    ASSERT_TRUE(makeZip(otherDevice, {{"SYSUPDAT.IMG", "foreign"}}));
    QFile::link(elsewhere.path(), fw + "/LINK");
    QFile stale(fw + "/BTUPDAT.BIN");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    // Text inside the folder is not enough: ".." and links are followed.
    const QString refused[] = {outside, otherDevice, fw + "/../0000BEEF/package.zip", fw + "/LINK/package.zip"};
    for (const QString& file : refused) {
        EXPECT_EQ(update(file), 0x800002u) << file.toStdString();
        EXPECT_EQ(install(file), 0x800002u) << file.toStdString();
        // A refused file is left where it is, whereas an accepted package is deleted.
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    }
    EXPECT_TRUE(link.sent_messages().empty());
    EXPECT_TRUE(QFileInfo::exists(fw + "/BTUPDAT.BIN"));  // nothing cleared for a refused package
    // 8 refusals: the four paths, each refused by both update and install.
    EXPECT_EQ(log.messages().filter(QStringLiteral("Refused firmware file outside the device's firmware folder: ")).size(),
              8);
    // The fixture removes only its own device's folder, so the other device's folder is removed
    // here.
    QDir(Common::getFWUpdateDataPath(QStringLiteral("0000BEEF"))).removeRecursively();
}

TEST_F(worker_firmware_test, an_update_file_is_installed_as_update_zip)
{
    QFile file(fw + "/kftp.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("payload");
    file.close();
    // Preset so the expected 0 shows that the install resets the copy progress.
    VantorLib::__fileCopyProgress = 7;
    EXPECT_EQ(install(file.fileName()), 0x1u);
    EXPECT_THAT(pathsOf(op::write), ElementsAre("/update.zip"));
    EXPECT_EQ(link.file("/update.zip"), "payload");
    EXPECT_EQ(VantorLib::__fileCopyProgress.load(), 0);
    // Unlike an update's package, the installed file stays on disk.
    EXPECT_TRUE(QFileInfo::exists(file.fileName()));

    // A missing file answers the firmware bit with 0x2 and logs its path.
    EXPECT_EQ(install(fw + "/missing.bin"), 0x800002u);
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Unable to open file for read: ") + fw + "/missing.bin"));
}

TEST_F(worker_firmware_test, every_handled_failure_answers_the_firmware_bit_with_its_cause)
{
    using namespace kelvo;
    QFile file(fw + "/kftp.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Each cause is ORed with 0x800000. Here try_again, wait_for_idling and device_busy have bits
    // of their own. checksum_failure falls back to 0x2, unlike its 0x8000000 in the data copy.
    const std::vector<Outcome> rows = {
        {"try_again", failure<try_again>(), 0x900000},
        {"wait_for_idling", failure<wait_for_idling>(), 0xA00000},
        {"device_busy", failure<device_busy>(), 0x840000},
        {"system_busy", failure<system_busy>(), 0x880000},
        {"operation_canceled", failure<operation_canceled>(), 0x800004},
        {"no_such_file_or_directory", failure<no_such_file_or_directory>("/update.zip"), 0x800020},
        {"invalid_content", failure<invalid_content>(), 0x802000},
        {"disk_full", failure<disk_full>(), 0x801000},
        {"link_lost", failure<link_lost>(), 0x800800},
        {"session_expired", failure<session_expired>(), 0x800800},
        {"operation_timed_out", failure<operation_timed_out>(), 0x810000},
        {"checksum_failure", failure<checksum_failure>(), 0x800002},
        {"invalid_parameter", failure<invalid_parameter>("path"), 0x800002},
        {"standard exception", std::make_exception_ptr(std::runtime_error("odd")), 0x800002},
    };
    expectOutcomes(op::write, rows, [&] { return flags(install(file.fileName())); });

    // While another holder keeps the session, install and update both answer 0x880000, like
    // system_busy.
    SessionHolder other(session);
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(install(file.fileName()), 0x880000u);
    EXPECT_EQ(update(package({{"SYSUPDAT.IMG", "i"}})), 0x880000u);
}

TEST_F(worker_firmware_test, room_is_made_for_the_whole_firmware_folder_on_request)
{
    // 4 fragments of 1000 bytes free; the user's one old day takes 3000.
    link.set_disk_space(kelvo::disk_space(1000, 100, 4));
    link.add_file("/U/0/20150101/A.BPB", std::string(1500, 'x'));
    link.add_file("/SYS/A/OLD.BIN", "old");
    const QList<ZipEntry> fitting = {{"SYSUPDAT.IMG", bytes(3000, 'i')}, {"SYS/A/", ""}};
    const QList<ZipEntry> large = {{"SYSUPDAT.IMG", bytes(6000, 'i')}, {"SYS/A/", ""}};
    const QList<ZipEntry> tooLarge = {{"SYSUPDAT.IMG", bytes(8000, 'i')}, {"SYS/A/", ""}};

    // 3000 bytes fit in the 4000 free, so nothing is deleted or logged.
    EXPECT_EQ(update(package(fitting), true), 0x1u);
    EXPECT_THAT(log.messages(), IsEmpty());

    // 6000 bytes do not fit. The worker logs the shortfall, deletes the old day folder on the
    // device, logs that there is now room and then succeeds.
    EXPECT_EQ(update(package(large), true), 0x1u);
    EXPECT_THAT(log.messages(),
                ElementsAre(QStringLiteral("Not enough room. Needed 6000 now 4000"),
                            QStringLiteral("There is now enough room. Needed 6000 now 4000")));
    EXPECT_FALSE(link.has_directory("/U/0/20150101"));

    // Even the deletable days do not make room: the SYS folders are gone
    // already, nothing is written.
    link.add_file("/U/0/20150101/A.BPB", std::string(1500, 'x'));
    link.add_file("/SYS/A/OLD.BIN", "old");
    const int from = log.messages().size();
    const size_t writes = pathsOf(op::write).size();
    // 8000 bytes cannot fit even after deleting; the answer is firmware plus disk-full, 0x801000.
    EXPECT_EQ(update(package(tooLarge), true), 0x801000u);
    EXPECT_THAT(messagesSince(from), ElementsAre(QStringLiteral("Not enough room. Needed 8000 now 4000"),
                                            QStringLiteral("Could not make room for firmware update.")));
    EXPECT_FALSE(link.has_directory("/SYS/A"));
    EXPECT_TRUE(link.has_directory("/U/0/20150101"));
    EXPECT_EQ(pathsOf(op::write).size(), writes);

    // Without the room check the device's own answer counts.
    link.fail_next_at(op::write, "/SYSUPDAT.IMG", failure<kelvo::disk_full>());
    // Without makeRoom nothing is measured; the write is tried and the device's disk-full failure
    // gives the same answer.
    EXPECT_EQ(update(package(tooLarge), false), 0x801000u);
}

TEST_F(worker_firmware_test, an_install_measures_the_firmware_folder_not_its_file)
{
    link.set_disk_space(kelvo::disk_space(1000, 100, 4));
    // /U/0 holds no day folders, so nothing can be deleted to make room.
    link.add_directory("/U/0");  // nothing the worker may delete
    QFile file(fw + "/kftp.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes(100, 'k'));
    file.close();
    // A 9000-byte image lies beside the 100-byte file to install. The needed 9100 in the log is
    // 100 + 9000, so the whole folder is measured.
    QFile other(fw + "/SYSUPDAT.IMG");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(bytes(9000, 'i'));
    other.close();

    EXPECT_EQ(install(file.fileName(), false), 0x1u);
    EXPECT_EQ(install(file.fileName(), true), 0x801000u);
    EXPECT_THAT(log.messages(), ElementsAre(QStringLiteral("Not enough room. Needed 9100 now 4000"),
                                            QStringLiteral("Could not make room for firmware update.")));
    // Only the first install, without the room check, wrote anything.
    EXPECT_EQ(pathsOf(op::write).size(), 1u);
}

TEST_F(worker_firmware_test, the_debug_interface_is_switched_by_a_query)
{
    // For each setting the answer echoes the request's model and the setting, with 0x1.
    for (bool enable : {true, false}) {
        const QVariantList answer = answerOf(ADB_ENABLED, [&] { worker->SLOT_ADB_enable(request, enable); });
        EXPECT_EQ(answer.value(0).value<VantorLib::TCData>().model(), request.model());
        EXPECT_EQ(answer.value(1).toBool(), enable);
        EXPECT_EQ(bits(flagsAt(answer, 2)), 0x1u);
    }
    // One query per switch, each with id 9 and a payload that decodes to the setting.
    const auto queries = sentOf(op::query);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0].id, kSetAdbMode);
    EXPECT_EQ(decoded("kftp_request.proto", "protocol.PbKFtpSetAdbModeParams", queries[0].bytes), "enable: true");
    EXPECT_EQ(decoded("kftp_request.proto", "protocol.PbKFtpSetAdbModeParams", queries[1].bytes), "enable: false");

    using namespace kelvo;
    // For this query try_again and device_busy answer plain 0x800002, unlike their own bits for
    // install; not_implemented also gives 0x2.
    const std::vector<Outcome> rows = {
        {"try_again", failure<try_again>(), 0x800002},
        {"device_busy", failure<device_busy>(), 0x800002},
        {"operation_canceled", failure<operation_canceled>(), 0x800004},
        {"no_such_file_or_directory", failure<no_such_file_or_directory>("adb"), 0x800020},
        {"invalid_content", failure<invalid_content>(), 0x802000},
        {"disk_full", failure<disk_full>(), 0x801000},
        {"session_expired", failure<session_expired>(), 0x800800},
        {"operation_timed_out", failure<operation_timed_out>(), 0x810000},
        {"not_implemented", failure<not_implemented>(), 0x800002},
    };
    auto enable = [&] {
        return flagsAt(answerOf(ADB_ENABLED, [&] { worker->SLOT_ADB_enable(request, true); }), 2);
    };
    expectOutcomes(op::query, rows, enable);
    // With another holder of the session, the switch answers 0x840000, where install answers
    // 0x880000.
    SessionHolder other(session);
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(bits(enable()), 0x840000u);
}

TEST_F(worker_firmware_test, a_local_worker_has_no_device_to_update)
{
    QTemporaryDir root;
    // A local worker has no device link: all three requests answer 0x800002, the package stays and
    // nothing is sent.
    startLocalWorker(root.path());
    const QString file = package({{"SYSUPDAT.IMG", "i"}});
    EXPECT_EQ(update(file), 0x800002u);
    EXPECT_EQ(install(file), 0x800002u);
    EXPECT_EQ(bits(flagsAt(answerOf(ADB_ENABLED, [&] { worker->SLOT_ADB_enable(request, true); }), 2)), 0x800002u);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(link.sent_messages().empty());
}
