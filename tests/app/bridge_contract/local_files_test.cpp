/*
 * Tests how a window's page bridge handles local files: firmware package writes, offline-folder
 * writes and reads, the offline-file check, and sending a stored map to the device. Each test
 * opens windows with recording pages and drives the bridge either directly from C++ or from page
 * script through JSObject. It then compares the signals the page heard, the fake provider's
 * pending requests, files on disk, saved variables and log lines. Requests and recorded calls are
 * taken or cleared between steps, so each assertion sees only the step before it.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gmock/gmock.h>

#include "Common.h"
#include "DataSynchronizer.h"
#include "DeviceWindowTest.h"
#include "JsObject.h"
#include "support/qt/QtPrinters.h"

using VantorLib::Common;

namespace {

const quint64 kDevice = 0x0ABCDEF1ULL;  // top hex digit 0: seven digits in the offline folder
// A second device, used only to show that results reach a window that did not ask.
const quint64 kOther = 0x42ULL;

class LocalFilesTest : public DeviceWindowTest {
protected:
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    }
    // The firmware folder of kDevice, named by its id as eight upper-case hex digits.
    static QString firmwareFolder() { return Common::getFWUpdateDataPath(QStringLiteral("0ABCDEF1")); }
    // The trailing slash lets tests append a device folder name directly.
    static QString offlineBase() { return Common::getTempFilesDataPath() + QStringLiteral("/resources/"); }
};

}  // namespace

// A firmware package goes into folders made for it, replaces an earlier
// file and is remembered in "fwupdfilezippath".
TEST_F(LocalFilesTest, a_firmware_package_is_written_and_remembered)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    const QString path = firmwareFolder() + "/new/deeper/package.zip";
    // The content holds a NUL at index 5; expecting all nine bytes back shows the write uses the
    // array's length.
    window->pageBridge()->SIGNAL_writeFWFileToAbsolutePath(path, QByteArray("first\0one", 9));
    EXPECT_EQ(contents(path), QByteArray("first\0one", 9));
    EXPECT_EQ(window->pageBridge()->SLOT_getVariable("fwupdfilezippath"), path);
    // A second write to the same path replaces the file rather than appending to it.
    window->pageBridge()->SIGNAL_writeFWFileToAbsolutePath(path, "second");
    EXPECT_EQ(contents(path), "second");
    // Each write is answered with SIGNAL_fileWritten, whose three arguments carry OK in the
    // middle.
    EXPECT_EQ(page(window).takeCalls(),
              R"([["SIGNAL_fileWritten","","OK",""],["SIGNAL_fileWritten","","OK",""]])");
}

// A folder that cannot be made: its log line, a failed write, no file and
// the variable as it was.
TEST_F(LocalFilesTest, a_folder_that_cannot_be_made_fails_the_write)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    // A plain file named blocker means no folder can be made below it.
    QFile blocker(firmwareFolder() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A known earlier value shows that the failed write leaves the variable untouched.
    window->pageBridge()->SLOT_saveVariable("fwupdfilezippath", "earlier");
    const QString path = firmwareFolder() + "/blocker/sub/package.zip";
    // The window's slot is called directly here, yet its failure still reaches the page as
    // SIGNAL_fail.
    window->SLOT_writeFWFileToAbsolutePath(path, "data");
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(window->pageBridge()->SLOT_getVariable("fwupdfilezippath"), "earlier");
    // The log line names the file's parent folder, not the full file path.
    EXPECT_EQ(linesContaining("Could not create folder: " + firmwareFolder() + "/blocker/sub"), 1);
    EXPECT_EQ(page(window).takeCalls(), R"([["SIGNAL_fail","","FILE_OPERATION_FAILED",""]])");
}

// The page can fire the bridge's file-writing signals itself, with any
// path: only a file in a device's firmware folder is written, and nothing
// else is created or remembered.
TEST_F(LocalFilesTest, file_writes_outside_a_devices_firmware_folder_are_refused)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    const QString root = Common::getFWUpdateDataPath();
    const QString outside = QDir::tempPath() + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside));
    // A symbolic link inside the device folder that points outside; its textual path starts in the
    // firmware folder, yet the write through it must be refused.
    ASSERT_TRUE(QFile::link(outside, firmwareFolder() + "/link"));
    // Each entry tries another way out: outside the tree, the firmware root itself, a non-hex
    // folder, a 17-digit name, a negative number, parent steps, the link, the device folder
    // itself, a relative path and an empty one.
    const QStringList refused = {
        outside + "/evil.zip",
        root + "/package.zip",
        root + "/not-hex/package.zip",
        root + "/12345678901234567/package.zip",
        root + "/-1/package.zip",
        firmwareFolder() + "/../../evil.zip",
        firmwareFolder() + "/link/evil.zip",
        firmwareFolder(),
        "relative/package.zip",
        "",
    };
    // fire sends one path through both page-side write signals, so each refused path must yield
    // two SIGNAL_fail entries.
    page(window).run("function fire(path) { JSObject.SIGNAL_writeFWFileToAbsolutePath(path, 'data'); "
                     "JSObject.SIGNAL_writeFileToAbsolutePath('cfurl', path, 'data'); }");
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        // The path is encoded as a one-element JSON array and the brackets are cut off, leaving a
        // quoted, escaped script literal: ["x"] becomes "x".
        page(window).run(QStringLiteral("fire(%1)").arg(QString::fromUtf8(QJsonDocument(QJsonArray{path})
                                                                                .toJson(QJsonDocument::Compact))
                                                            .mid(1)
                                                            .chopped(1)));
        EXPECT_EQ(page(window).takeCalls(), R"([["SIGNAL_fail","","FILE_OPERATION_FAILED",""],)"
                                            R"(["SIGNAL_fail","","FILE_OPERATION_FAILED",""]])");
    }
    EXPECT_TRUE(QDir(outside).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + "/not-hex"));
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + "/kelvo/evil.zip"));
    EXPECT_EQ(window->pageBridge()->SLOT_getVariable("fwupdfilezippath"), "");
    EXPECT_EQ(window->pageBridge()->SLOT_getVariable("cfurl"), "");
    // There is one refusal log line per signal per path: ten paths give twenty lines.
    EXPECT_EQ(linesContaining("Refused to write a file outside the firmware folder: "), 2 * refused.size());

    // The same call with a firmware folder's path does write.
    page(window).run(QStringLiteral("fire('%1/fired.zip')").arg(firmwareFolder()));
    EXPECT_EQ(contents(firmwareFolder() + "/fired.zip"), "data");
    // cfurl, the variable named in the second signal, now holds the written path.
    EXPECT_EQ(window->pageBridge()->SLOT_getVariable("cfurl"), firmwareFolder() + "/fired.zip");
}

// Offline writes go to the device's folder below the temporary data
// folder and the setting "offlinefiledir", named by the id in lower-case
// hexadecimal without leading zeros; names that leave it are refused.
TEST_F(LocalFilesTest, offline_writes_stay_in_the_devices_offline_folder)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    // Device id 0 gives a window whose offline folder is named 0.
    DataSynchronizer* deviceless = windowWithPage(0);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(deviceless, nullptr);
    const QString folder = offlineBase() + "abcdef1/";
    // The library's folder for the device must match the expected name, so the rows can build
    // paths from folder.
    ASSERT_EQ(Common::getDeviceOfflineDataPath(kDevice) + "/", folder);
    struct Row {
        DataSynchronizer* window;
        QString script;
        QString path;  // empty: refused
    };
    // A leading slash is dropped, a literal %1 stays in the name and maps/../a.bin resolves to
    // a.bin in the folder. Reaching another device's folder, climbing far above, naming the parent
    // or giving an empty name is refused.
    const std::vector<Row> rows = {
        {window, "JSObject.SLOT_writeOfflineFile('a.bin', 'aGk=', true)", folder + "a.bin"},
        {window, "JSObject.SLOT_writeOfflineFile('/a.bin', 'aGk=', true)", folder + "a.bin"},
        {window, "JSObject.SLOT_writeOfflineFile('maps/%1/a.bin', 'aGk=', true)", folder + "maps/%1/a.bin"},
        {window, "JSObject.SLOT_writeOfflineFile('maps/../a.bin', 'aGk=', true)", folder + "a.bin"},
        {deviceless, "JSObject.SLOT_writeOfflineFile('a.bin', 'aGk=', true)", offlineBase() + "0/a.bin"},
        {window, "JSObject.SLOT_writeOfflineFile('../42/a.bin', 'aGk=', true)", ""},
        {window, "JSObject.SLOT_writeOfflineFile('../../../../../etc/a.bin', 'aGk=', true)", ""},
        {window, "JSObject.SLOT_writeOfflineFile('..', 'aGk=', true)", ""},
        {window, "JSObject.SLOT_writeOfflineFile('', 'aGk=', true)", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script.toStdString());
        // Each script runs in the page of the row's own window.
        page(row.window).run(row.script);
        const auto requests = provider()->requests();
        provider()->clearRequests();
        if (row.path.isEmpty()) {
            // A refused name sends nothing to the provider and is answered to the page at once.
            EXPECT_TRUE(requests.isEmpty());
            EXPECT_EQ(page(row.window).takeCalls(), R"([["SIGNAL_fail","","FILE_OPERATION_FAILED",""]])");
            continue;
        }
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].slot, "SLOT_writeOfflineFile");
        // An accepted write reaches the provider as one request carrying the full path and the
        // content as bytes, not as the text the page passed.
        EXPECT_EQ(requests[0].arguments, (QVariantList{row.path, QByteArray("hi")}));
    }
    // The binary variant takes raw bytes, including a NUL, and resolves the name in the same
    // device folder.
    window->SLOT_writeOfflineBinaryFile("b.bin", QByteArray("\0\xff", 2));
    ASSERT_EQ(provider()->requests().size(), 1);
    EXPECT_EQ(provider()->requests()[0].arguments, (QVariantList{folder + "b.bin", QByteArray("\0\xff", 2)}));
}

// The offline-storage results name no device: every window's page hears
// of an offline write, and an offline read reaches it as text up to its
// first NUL.
TEST_F(LocalFilesTest, offline_results_reach_every_window)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    DataSynchronizer* other = windowWithPage(kOther);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(other, nullptr);
    // The provider's signal is emitted directly: neither window asked, yet both hear it.
    provider()->SIGNAL_offLineFileWrote(VantorLib::OK);
    EXPECT_EQ(page(window).takeCalls(), R"([["SIGNAL_fileWritten","","OK",""]])");
    EXPECT_EQ(page(other).takeCalls(), R"([["SIGNAL_fileWritten","","OK",""]])");
    // The bytes are a JSON text with a two-byte UTF-8 character, then a NUL, then more bytes; the
    // page receives only the part before the NUL, decoded as UTF-8.
    provider()->SIGNAL_offLineFileRead(QByteArray("{\"a\":\"\xc3\xa9\"}\0tail", 14), VantorLib::OK);
    EXPECT_EQ(page(window).takeCalls(), R"([["SIGNAL_fileRead","{\"a\":\"é\"}","OK",""]])");
    EXPECT_EQ(page(other).takeCalls(), R"([["SIGNAL_fileRead","{\"a\":\"é\"}","OK",""]])");
}

// Offline reads and the offline-file check look only below the
// application's folder.
TEST_F(LocalFilesTest, offline_reads_stay_in_the_application_folder)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    const QString appDir = QCoreApplication::applicationDirPath();
    // self is the test binary's file name and folderName the application folder's, so the second
    // check leaves the folder and comes straight back in.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString folderName = QFileInfo(appDir).fileName();
    JsObject* bridge = window->pageBridge();
    EXPECT_TRUE(bridge->SLOT_hasOfflineFile(self));
    EXPECT_TRUE(bridge->SLOT_hasOfflineFile("../" + folderName + "/" + self));
    // The page sees the same answer as C++ callers; hosts.conf lies in the application folder.
    EXPECT_TRUE(page(window).run("JSObject.SLOT_hasOfflineFile('hosts.conf')").toBool());
    // This name leaves the application folder, so the check is false whether or not such a file
    // exists there.
    EXPECT_FALSE(bridge->SLOT_hasOfflineFile("../sync/hosts.conf"));
    EXPECT_FALSE(bridge->SLOT_hasOfflineFile("../../../../../../../../etc/hostname"));
    EXPECT_FALSE(bridge->SLOT_hasOfflineFile("/etc/hostname"));
    EXPECT_FALSE(bridge->SLOT_hasOfflineFile("resources/ui/index.html"));  // built in only
    // The folder itself does not count as a file.
    EXPECT_FALSE(bridge->SLOT_hasOfflineFile("."));

    // An accepted read goes to the provider with the name joined to the application folder.
    page(window).run("JSObject.SLOT_readOfflineFile('resources/x.json', true)");
    ASSERT_EQ(provider()->requests().size(), 1);
    EXPECT_EQ(provider()->requests()[0].slot, "SLOT_readOfflineFile");
    EXPECT_EQ(provider()->requests()[0].arguments, (QVariantList{appDir + "/resources/x.json"}));
    provider()->clearRequests();

    // A refused read is answered to the page within the same script run and sends no request.
    EXPECT_EQ(page(window)
                  .run("JSObject.SLOT_readOfflineFile('../sync/hosts.conf', true); JSON.stringify(calls.splice(0))")
                  .toString(),
              R"([["SIGNAL_fail","","FILE_OPERATION_FAILED",""]])");
    EXPECT_TRUE(provider()->requests().isEmpty());
}

// A stored map goes from the offline folder to the device under the plain
// name the download stored; another content type, or a name that is not
// plain, is answered at once and sends nothing.
TEST_F(LocalFilesTest, a_stored_map_goes_from_the_offline_folder_to_the_device)
{
    DataSynchronizer* window = windowWithPage(kDevice);
    ASSERT_NE(window, nullptr);
    JsObject* bridge = window->pageBridge();
    // The stored name, not the path the page passes, decides which offline file is sent.
    bridge->SLOT_saveVariable("storagefilename", "map.bin");
    // The content argument is ignored: the file comes from the device's offline folder, and the
    // request ends with an empty byte array.
    page(window).run("JSObject.SLOT_writeOfflineFileToTC('/MAPS/map.bin', 'ignored', true, "
                     "'application/x-kelvo-map')");
    ASSERT_EQ(provider()->requests().size(), 1);
    EXPECT_EQ(provider()->requests()[0].slot, "SLOT_writeOfflineFileToTC");
    // The first argument is left out of the comparison; the rest are the source file, the target
    // path on the device and the empty bytes.
    EXPECT_EQ(provider()->requests()[0].arguments.mid(1),
              (QVariantList{offlineBase() + "abcdef1/map.bin", "/MAPS/map.bin", QByteArray()}));
    provider()->clearRequests();

    // Any content type but the map type fails at once with two flags and sends nothing.
    EXPECT_EQ(page(window)
                  .run("JSObject.SLOT_writeOfflineFileToTC('/MAPS/map.bin', 'x', true, 'application/x-protobuf'); "
                       "JSON.stringify(calls.splice(0))")
                  .toString(),
              R"([["SIGNAL_fail","","FILE_OPERATION_FAILED, INVALID_PARAMETER",""]])");
    // A stored name that climbs, is empty or contains a folder is refused without a request.
    for (const QString& name : {QString("../map.bin"), QString(""), QString("maps/map.bin")}) {
        SCOPED_TRACE(name.toStdString());
        bridge->SLOT_saveVariable("storagefilename", name);
        EXPECT_EQ(page(window)
                      .run("JSObject.SLOT_writeOfflineFileToTC('/MAPS/map.bin', '', true, "
                           "'application/x-kelvo-map'); JSON.stringify(calls.splice(0))")
                      .toString(),
                  R"([["SIGNAL_fail","","FILE_OPERATION_FAILED",""]])");
    }
    EXPECT_TRUE(provider()->requests().isEmpty());
}
