#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "BridgeFixture.h"
#include "Common.h"
#include "support/qt/FileSizeLimit.h"
#include "support/qt/LogCapture.h"
#include "services/zip_fixture.h"
#include "support/qt/QtPrinters.h"

using VantorLib::Common;

namespace {

void makeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// The files below folder, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.isDir()) {
            for (const QString& inner : filesBelow(entry.filePath()))
                files << entry.fileName() + "/" + inner;
            files << entry.fileName() + "/";
        } else {
            files << entry.fileName();
        }
    }
    files.sort();
    return files;
}

}  // namespace

class LanguageCopyTest : public BridgeFixture {
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        folder = Common::getFWUpdateDataPath("0000ABCD");
        QDir(folder).removeRecursively();
        folder = Common::getFWUpdateDataPath("0000ABCD");
        copied = std::make_unique<QSignalSpy>(bridge.get(), SIGNAL(SIGNAL_firmwareDataCopied(QString)));
        toDevice = std::make_unique<QSignalSpy>(bridge.get(), SIGNAL(SIGNAL_copyFirmwareData(QString)));
    }

    // Reads the address into the bridge's local byte buffer, as the
    // settings page does with the language archive.
    void readIntoBuffer(const QString& url)
    {
        QSignalSpy read(bridge.get(), SIGNAL(SIGNAL_fileRead(QString,QString,QString)));
        bridge->SLOT_readBinaryFromRemote(url, "GET", "application/x-zip-file", true, "false");
        ASSERT_TRUE(read.wait(5000));
        ASSERT_EQ(read.first(), (QVariantList{"", "200", ""}));
    }

    // The page's answer or the device copy, whichever comes: the unpack
    // runs off the GUI thread.
    bool waitForUnpack()
    {
        return waitUntil([this] { return copied->count() + toDevice->count() > 0; });
    }

    QString folder;
    std::unique_ptr<QSignalSpy> copied;
    std::unique_ptr<QSignalSpy> toDevice;
};

// The pack from the content server lands in the device's folder, unpacked,
// without the unwanted languages, and goes to the device's "/SYS"; while it
// is copied the bar moves but the page's message stays, until the result.
TEST_F(LanguageCopyTest, the_pack_is_unpacked_pruned_and_sent_to_the_device)
{
    readIntoBuffer(content("/langs.zip"));
    bridge->SLOT_copyLangsToLocal("langs.zip", {"en", "fi"});
    EXPECT_EQ(toDevice->count(), 0) << "the window waited for the unpack";
    ASSERT_TRUE(waitForUnpack());
    EXPECT_EQ(copied->count(), 0);
    ASSERT_EQ(toDevice->count(), 1);
    EXPECT_EQ(toDevice->first(), QVariantList{"/SYS"});
    EXPECT_EQ(filesBelow(folder), (QStringList{"SYS/", "SYS/LANG/", "SYS/LANG/EN.LNG", "SYS/LANG/FI.LNG", "langs.zip"}));

    bridge->SLOT_fwUpdateProgress(1, 3);
    EXPECT_EQ(pageCalls("updateProgressbarStatus"), QStringList{"updateProgressbarStatus(,0,1,33,50)"});
    EXPECT_EQ(pageCalls("setText"), QStringList{});
    bridge->SLOT_firmwareDataCopied(VantorLib::FILE_OPERATION_FAILED);
    EXPECT_EQ(copied->takeFirst(), QVariantList{"FILE_OPERATION_FAILED"});
    bridge->SLOT_fwUpdateProgress(1, 3);
    EXPECT_EQ(pageCalls("setText"), QStringList{"setText(progress_syncmessage,fwupdate_updating)"});
}

// Named with the archive alone (as the settings page calls it), every
// language stays.
TEST_F(LanguageCopyTest, without_a_language_list_every_language_is_copied)
{
    readIntoBuffer(content("/langs.zip"));
    ASSERT_TRUE(QMetaObject::invokeMethod(bridge.get(), "SLOT_copyLangsToLocal", Q_ARG(QString, "langs.zip")));
    ASSERT_TRUE(waitForUnpack());
    ASSERT_EQ(toDevice->count(), 1);
    EXPECT_EQ(filesBelow(folder + "/SYS/LANG"), (QStringList{"DE.LNG", "EN.LNG", "FI.LNG"}));
}

// Whatever goes wrong before the device copy, the page is answered (at
// once, or when the unpack ends) and the device is not touched; nothing is
// written outside the device folder.
TEST_F(LanguageCopyTest, a_pack_that_cannot_be_stored_or_unpacked_is_answered)
{
    const QString outside = Common::getFWUpdateDataPath() + "/langs.zip";
    QFile::remove(outside);
    const struct {
        const char* deviceId;
        const char* archiveName;
        bool filled;
        const char* answer;
    } rows[] = {
        {"0000ABCD", "langs.zip", false, "INVALID_CONTENT"},        // empty buffer
        {"0000ABCD", "../langs.zip", true, "FILE_OPERATION_FAILED"},
        {"0000ABCD", "", true, "FILE_OPERATION_FAILED"},
        {"../x", "langs.zip", true, "FILE_OPERATION_FAILED"},
        {"0000ABCD", "SYS", true, "FILE_OPERATION_FAILED"},        // a folder of that name is in the way
    };
    QDir().mkpath(folder + "/SYS");
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.deviceId) + " " + row.archiveName);
        SetUp();
        QDir().mkpath(folder + "/SYS");
        bridge->SLOT_saveVariable("tcdeviceid", row.deviceId);
        if (row.filled) {
            bridge->SLOT_saveVariable("tcdeviceid", "0000ABCD");
            readIntoBuffer(content("/langs.zip"));
            bridge->SLOT_saveVariable("tcdeviceid", row.deviceId);
        }
        LogCapture log;
        bridge->SLOT_copyLangsToLocal(row.archiveName, {"en"});
        ASSERT_TRUE(waitForUnpack());
        ASSERT_EQ(copied->count(), 1);
        EXPECT_EQ(copied->first(), QVariantList{row.answer});
        EXPECT_EQ(toDevice->count(), 0);
        EXPECT_FALSE(QFileInfo::exists(outside));
        if (QString(row.answer) == "FILE_OPERATION_FAILED")
            EXPECT_EQ(log.messages().filter("could not open file: ").size(), 1);
        bridge->SLOT_fwUpdateProgress(1, 2);
        EXPECT_EQ(pageCalls("setText").size(), 1) << "the firmware texts are back";
    }
}

// A bomb (a small pack that inflates to a GiB) is refused without holding
// up the window: the page hears INVALID_CONTENT, the device is not touched
// and the folder keeps the pack alone. A second request while a pack is
// being unpacked is ignored, so that it cannot overwrite the pack.
TEST_F(LanguageCopyTest, a_bomb_is_refused_without_holding_up_the_window)
{
    const QString bombFile = folder + "/../bomb.zip";
    ASSERT_TRUE(makeZipBomb(bombFile, {{"SYS/LANG/EN.LNG", 1024, quint64(1024) * 1024 * 1024}}));
    QFile bomb(bombFile);
    ASSERT_TRUE(bomb.open(QIODevice::ReadOnly));
    bridge->SLOT_writeBytesToLocal("/langs.zip", bomb.readAll(), "false");
    bomb.close();
    QFile::remove(bombFile);

    LogCapture log;
    bridge->SLOT_copyLangsToLocal("langs.zip", {"en"});
    bridge->SLOT_copyLangsToLocal("other.zip", {"en"});
    EXPECT_EQ(copied->count(), 0) << "the window waited for the unpack";
    ASSERT_TRUE(waitForUnpack());
    EXPECT_EQ(copied->takeFirst(), QVariantList{"INVALID_CONTENT"});
    EXPECT_EQ(toDevice->count(), 0);
    EXPECT_EQ(filesBelow(folder), QStringList{"langs.zip"});
    EXPECT_EQ(log.messages().filter("Language files are already being unpacked").size(), 1);
    EXPECT_EQ(log.messages().filter("Refused archive " + folder + "/langs.zip: unpacks to more than").size(), 1);
}

// Base names are lower-cased before they are compared, the wanted codes
// are not; a name is judged by its part before the first dot; folders stay.
TEST_F(LanguageCopyTest, pruning_keeps_the_wanted_languages_by_lower_cased_base_name)
{
    for (const char* file : {"DE.LNG", "EN.LNG", "fi.lng", "en.x.y", "De.en.LNG", "sub/DE.LNG", "sub/FI.LNG"})
        makeFile(folder + "/SYS/" + file);
    QDir().mkpath(folder + "/SYS/empty");
    EXPECT_TRUE(bridge->SLOT_deleteUnwantedLangfiles("SYS", {"en", "fi", "DE"}));
    EXPECT_EQ(filesBelow(folder + "/SYS"),
              (QStringList{"EN.LNG", "empty/", "en.x.y", "fi.lng", "sub/", "sub/FI.LNG"}));
}

// A path that leads out of the device folder prunes nothing.
TEST_F(LanguageCopyTest, pruning_never_leaves_the_device_folder)
{
    const QString neighbour = Common::getFWUpdateDataPath("0000BEEF");
    makeFile(neighbour + "/SYS/DE.LNG");
    makeFile(folder + "/SYS/DE.LNG");
    for (const char* path : {"../0000BEEF/SYS", "..", "/", "SYS/../../0000BEEF"})
        EXPECT_TRUE(bridge->SLOT_deleteUnwantedLangfiles(path, {"en"})) << path;
    bridge->SLOT_saveVariable("tcdeviceid", "../0000BEEF");
    EXPECT_TRUE(bridge->SLOT_deleteUnwantedLangfiles("SYS", {"en"}));
    EXPECT_TRUE(QFileInfo::exists(neighbour + "/SYS/DE.LNG"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/SYS/DE.LNG"));
    QDir(neighbour).removeRecursively();
}

// A pack that cannot be stored whole (the disk fills up under it) is not
// unpacked: the page is answered at once and the device is not touched.
TEST_F(LanguageCopyTest, a_pack_the_disk_cannot_hold_is_answered_at_once)
{
    readIntoBuffer(content("/langs.zip"));
    LogCapture log;
    {
        FileSizeLimit full(16);
        ASSERT_TRUE(full.isSet());
        bridge->SLOT_copyLangsToLocal("langs.zip", {"en"});
    }
    ASSERT_EQ(copied->count(), 1);
    EXPECT_EQ(copied->first(), QVariantList{"FILE_OPERATION_FAILED"});
    EXPECT_EQ(toDevice->count(), 0);
    EXPECT_EQ(log.messages().filter("could not write file: " + folder + "/langs.zip").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder + "/SYS/LANG"));
}
