#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>

#include "BridgeFixture.h"
#include "Common.h"
#include "RequestCatcher.h"
#include "WebView.h"
#include "support/hang_limit.hpp"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/TrustedWhileAlive.h"
#include "support/web/StandinProcess.h"

using VantorLib::Common;
using VantorLib::CPStateFlags;

namespace {

QString flagsText(CPStateFlags flags)
{
    return Common::stringFromStateFlags(flags);
}

QByteArray package(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(4711);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

}  // namespace

class FirmwareDownloadTest : public BridgeFixture {
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        saved = std::make_unique<QSignalSpy>(bridge.get(), SIGNAL(SIGNAL_writeFWFileToAbsolutePath(QString,QByteArray)));
        fails = std::make_unique<QSignalSpy>(bridge.get(), SIGNAL(SIGNAL_fail(QString,QString,QString)));
    }

    // Leaves bytes on the web service at path (below remoteurl).
    void upload(const QString& path, const QByteArray& bytes)
    {
        QSignalSpy written(bridge.get(), SIGNAL(SIGNAL_fileWritten(QString,QString,QString)));
        bridge->SLOT_writeBinaryToRemote(remote(path), "PUT", QString::fromLatin1(bytes.toBase64()),
                                         "application/octet-stream", "application/json");
        ASSERT_TRUE(written.wait(10000));
    }

    std::unique_ptr<QSignalSpy> saved;
    std::unique_ptr<QSignalSpy> fails;
};

// The package comes with the key and progress to the page, and is handed
// to the sync controller for the device's firmware-update folder under the
// last part of its address.
TEST_F(FirmwareDownloadTest, a_package_arrives_with_progress_and_is_handed_over_for_the_device_folder)
{
    const QByteArray bytes = package(3 * 1024 * 1024);
    upload("/users/1000/fw/2.1/pkg.zip", bytes);
    QSignalSpy resized(bridge.get(), SIGNAL(SIGNAL_resizeView(VantorLayout::WebView*)));
    LogCapture log;
    ASSERT_TRUE(bridge->SLOT_downloadFirmware(remote("/users/1000/fw/2.1/pkg.zip")));
    ASSERT_TRUE(saved->wait(10000));
    EXPECT_EQ(fails->count(), 0);
    EXPECT_EQ(saved->first().at(0).toString(), Common::getFWUpdateDataPath("0000ABCD") + "/pkg.zip");
    EXPECT_TRUE(saved->first().at(1).toByteArray() == bytes);
    ASSERT_EQ(resized.count(), 1);
    EXPECT_EQ(resized.first().at(0).value<VantorLayout::WebView*>(), bridge->webView());

    const QStringList progress = pageCalls("updateProgressbarStatus");
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), "updateProgressbarStatus(,0,1,100,50)");
    EXPECT_EQ(log.messages().filter("Firmware update loading started.").size(), 1);
    EXPECT_EQ(log.messages().filter("With proxy: , port: 0").size(), 1);
    EXPECT_FALSE(log.messages().filter(QRegularExpression("^Bytes received: \\d+/\\d+ \\(prev: \\d+\\), Bytes total: "
                                                          "3145728, fwUpdateReplyDeleted: 0, fwDownloadAborted: 0"))
                     .isEmpty());

    const QJsonObject headers =
        requestsTo("/v2/users/1000/fw/2.1/pkg.zip").last().toObject().value("headers").toObject();
    EXPECT_EQ(headers.value("authorization").toString(), "Basic " + bridge->SLOT_getVariable("login_api_encoded_key"));
    EXPECT_EQ(headers.value("accept").toString(), "application/octet-stream");
}

// Only https zip addresses (http from this computer) are taken; a refused
// one still resets the cancel markers, so a cancel then sends nothing, and
// a cancel with no download does nothing.
TEST_F(FirmwareDownloadTest, only_https_or_loopback_zip_addresses_are_downloaded)
{
    bridge->SLOT_cancelFWDownload(VantorLib::GENERAL_ERROR);
    const struct {
        const char* url;
        bool accepted;
        const char* logged;  // the address in the refusal line, when not as given
    } rows[] = {
        {"HTTPS://127.0.0.1:18533/FW/PKG.ZIP", true, nullptr},
        {"ftp://127.0.0.1:18533/fw.zip", false, nullptr},
        {"https://127.0.0.1:18533/fw.zip?version=2", false, "https://127.0.0.1:18533/fw.zip?version=***"},
        {"http://10.9.9.9:18533/fw.zip", true, nullptr},  // the network layer refuses it
        {"https://127.0.0.1:18533/fw.txt", false, nullptr},
        {"https://127.0.0.1:18533/", false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        LogCapture log;
        const int failsBefore = fails->count();
        EXPECT_EQ(bridge->SLOT_downloadFirmware(row.url), row.accepted);
        if (row.accepted) {
            // Nothing listens there, or the address is refused: the download fails at once.
            ASSERT_TRUE(waitUntil([&] { return fails->count() > failsBefore; }));
            EXPECT_EQ(fails->last().at(1).toString(),
                      flagsText(VantorLib::FW_UPDATE_FAILED | VantorLib::INVALID_CONTENT));
        } else {
            const QString logged = row.logged ? row.logged : row.url;
            EXPECT_EQ(log.messages().filter("Update url not in accepted format: " + logged).size(), 1);
            bridge->SLOT_cancelFWDownload(VantorLib::TC_CONNECTION_LOST);
            EXPECT_EQ(fails->count(), failsBefore);
        }
    }
    EXPECT_EQ(saved->count(), 0);
}

// The window's device goes while the package arrives: the download ends,
// the page hears why once, and nothing of it is kept. The key never went
// to a server outside the configured services.
TEST_F(FirmwareDownloadTest, the_device_going_mid_download_cancels_it_with_the_reason)
{
    const QByteArray bytes = package(256 * 1024);
    RequestCatcher stalling(bytes, 64 * 1024);
    ASSERT_TRUE(stalling.isListening());
    LogCapture log;
    ASSERT_TRUE(bridge->SLOT_downloadFirmware(stalling.url("/fw/pkg.zip").toString()));
    ASSERT_FALSE(stalling.waitForRequest().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !pageCalls("updateProgressbarStatus").isEmpty(); }));

    bridge->SLOT_cancelFWDownload(VantorLib::TC_CONNECTION_LOST);
    ASSERT_TRUE(waitUntil([&] { return fails->count() > 0; }));
    EXPECT_EQ(fails->first(), (QVariantList{"", "TC_CONNECTION_LOST, FW_UPDATE_FAILED", ""}));
    bridge->SLOT_cancelFWDownload(VantorLib::GENERAL_ERROR);
    EXPECT_FALSE(waitUntil([&] { return fails->count() > 1; }, 300));
    EXPECT_EQ(saved->count(), 0);
    EXPECT_EQ(log.messages().filter("SLOT_cancelFWDownload: abort _fwUpdateReply").size(), 1);
    EXPECT_FALSE(stalling.waitForRequest().toLower().contains("authorization:"));
}

// A failed download is the page's failure, never the offline dialog, also
// from the content server.
TEST_F(FirmwareDownloadTest, a_failed_download_fails_for_the_page_without_a_dialog)
{
    QSignalSpy dialogs(bridge.get(), SIGNAL(SIGNAL_showOfflineDialog(QString,QStringList,QString,QString)));
    ASSERT_TRUE(bridge->SLOT_downloadFirmware(content("/fw/missing.zip")));
    ASSERT_TRUE(fails->wait(5000));
    EXPECT_EQ(fails->first().at(1).toString(), flagsText(VantorLib::FW_UPDATE_FAILED | VantorLib::INVALID_CONTENT));
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(saved->count(), 0);
}

// The device's copy progress moves the bar; the message says "updating"
// until the last file and then that the device restarts. A total of 0
// gives the page's indeterminate bar; no count makes the percentage wrap.
TEST_F(FirmwareDownloadTest, device_copy_progress_moves_the_bar_and_names_the_step)
{
    const struct {
        bool fileWrite;
        int progress;
        int total;
        const char* bar;
        const char* text;
    } rows[] = {
        {false, 1, 3, "33", "fwupdate_updating"},
        {false, 3, 3, "100", "fwupdate_waitingrestart"},
        {false, 4, 3, "133", "fwupdate_waitingrestart"},
        {false, 0, 0, "-1", "fwupdate_waitingrestart"},
        {true, 1, 2, "50", "filewrite_updating"},
        {true, 2, 2, "100", "filewrite_waitingrestart"},
        {false, 2147483647, 1, "2147483647", "fwupdate_waitingrestart"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.progress) + "/" + std::to_string(row.total));
        bridge->SLOT_evaluateJS("calls = [];");
        if (row.fileWrite)
            bridge->SLOT_fileWriteProgress(row.progress, row.total);
        else
            bridge->SLOT_fwUpdateProgress(row.progress, row.total);
        EXPECT_EQ(pageCalls("updateProgressbarStatus"),
                  QStringList{QString("updateProgressbarStatus(,0,1,%1,50)").arg(row.bar)});
        EXPECT_EQ(pageCalls("setText"), QStringList{QString("setText(progress_syncmessage,%1)").arg(row.text)});
    }
}

// A download's progress: a size the server did not announce (-1) gives the
// indeterminate bar however much has arrived (past 21 MB the percentage
// once wrapped to a large positive number).
TEST_F(FirmwareDownloadTest, download_progress_without_a_known_size_shows_the_indeterminate_bar)
{
    const struct {
        qint64 received;
        qint64 total;
        const char* bar;
    } rows[] = {
        {50, 200, "25"}, {30000000, -1, "-1"}, {0, -1, "-1"}, {0, 0, "-1"}, {qint64(1) << 40, 1, "2147483647"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.received) + "/" + std::to_string(row.total));
        bridge->SLOT_evaluateJS("calls = [];");
        bridge->SLOT_downloadProgress(row.received, row.total);
        EXPECT_EQ(pageCalls("updateProgressbarStatus"),
                  QStringList{QString("updateProgressbarStatus(,0,1,%1,50)").arg(row.bar)});
    }
}

// A package that does not arrive whole, whether the server closes mid-body
// or stalls first and then drops it, is a failed download: the page hears
// so once, nothing is handed over for the device, and the log says why. A
// gzip-encoded package cut short (Qt would decode it without a word) fails
// the same way, with its length or without; a whole one is handed over
// decoded.
TEST_F(FirmwareDownloadTest, a_package_cut_short_fails_and_a_whole_encoded_one_is_handed_over_decoded)
{
    const struct {
        const char* what;
        double hold;
        bool gzip;
        bool withLength;
        int cutAfter;        // 0: the whole body
        const char* logged;  // "": handed over
    } rows[] = {
        {"closed mid-body", 0, false, true, 131072, "131072 of 262144 bytes, "},
        {"stalled, then closed", 1, false, true, 131072, "131072 of 262144 bytes, "},
        {"gzip closed mid-stream", 0, true, true, 400, "400 of 1360 bytes encoded as gzip, "},
        {"gzip without a length closed mid-stream", 0, true, false, 400, "400 bytes encoded as gzip, "},
        {"whole gzip", 0, true, true, 0, ""},
        {"whole gzip without a length", 0, true, false, 0, ""},
    };
    QByteArray whole;
    for (int i = 0; i < 262144; ++i)
        whole.append(char(i % 256));
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = QStringLiteral("/v2/users/1000/fw/cut-%1.zip").arg(index++);
        QJsonObject spec{{"path", path}, {"status", 200}, {"length", 262144}, {"hold", row.hold},
                         {"no_length", !row.withLength}, {"content_type", "application/octet-stream"}};
        if (row.cutAfter > 0)
            spec.insert("cut_after", row.cutAfter);
        if (row.gzip)
            spec.insert("gzip", "always");
        fault(spec);
        LogCapture log;
        fails->clear();
        saved->clear();
        ASSERT_TRUE(bridge->SLOT_downloadFirmware(remote(path.mid(3))));
        if (!*row.logged) {
            ASSERT_TRUE(saved->count() > 0 || saved->wait(10000));
            EXPECT_EQ(fails->count(), 0);
            EXPECT_TRUE(saved->first().at(1).toByteArray() == whole);
            EXPECT_TRUE(log.messages().filter("Firmware download failed").isEmpty());
            continue;
        }
        ASSERT_TRUE(waitUntil([&] { return fails->count() > 0; }, 10000));
        EXPECT_FALSE(waitUntil([&] { return fails->count() > 1; }, 300));
        EXPECT_EQ(fails->first(),
                  (QVariantList{"", flagsText(VantorLib::FW_UPDATE_FAILED | VantorLib::INVALID_CONTENT), ""}));
        EXPECT_EQ(saved->count(), 0);
        EXPECT_EQ(log.messages()
                      .filter(QStringLiteral("Firmware download failed, the reply did not arrive whole: ") + row.logged)
                      .size(),
                  1)
            << log.messages().join('\n').toStdString();
    }
}

// The device update requests go to the sync controller as they are; the
// page may name the update file alone, which makes room first. A device
// result the page refuses is its failure.
TEST_F(FirmwareDownloadTest, update_requests_are_passed_on_and_refused_results_fail)
{
    QSignalSpy installs(bridge.get(), SIGNAL(SIGNAL_KFTP_installUpdate(QString,bool)));
    QSignalSpy updates(bridge.get(), SIGNAL(SIGNAL_updateFirmware(QString,bool)));
    QSignalSpy copies(bridge.get(), SIGNAL(SIGNAL_copyFirmwareData(QString)));
    ASSERT_TRUE(QMetaObject::invokeMethod(bridge.get(), "SLOT_KFTP_installUpdate", Q_ARG(QString, "/a/pkg.zip")));
    bridge->SLOT_updateFirmware("/a/pkg.zip", false);
    bridge->SLOT_copyFirmwareData("/SYS");
    EXPECT_EQ(installs.takeFirst(), (QVariantList{"/a/pkg.zip", true}));
    EXPECT_EQ(updates.takeFirst(), (QVariantList{"/a/pkg.zip", false}));
    EXPECT_EQ(copies.takeFirst(), QVariantList{"/SYS"});

    QSignalSpy continued(bridge.get(), SIGNAL(SIGNAL_continueWithDevice(QString,QString)));
    const CPStateFlags result = VantorLib::FW_UPDATE_FAILED | VantorLib::TC_NOT_FOUND;
    bridge->SLOT_continueWithDevice("0000ABCD", result);
    EXPECT_EQ(continued.count(), 0);
    ASSERT_EQ(fails->count(), 1);
    EXPECT_EQ(fails->first(), (QVariantList{"", flagsText(result), ""}));
}

// The package folder goes with its files; a missing one counts as gone. A
// session device id that is no device id deletes nothing and downloads
// nothing.
TEST_F(FirmwareDownloadTest, deleting_the_update_files_stays_inside_the_device_folder)
{
    const QString folder = Common::getFWUpdateDataPath("0000ABCD");
    QDir().mkpath(folder + "/SYS/LANG");
    QFile(folder + "/SYS/LANG/EN.LNG").open(QIODevice::WriteOnly);
    EXPECT_TRUE(bridge->SLOT_deleteFwUpdFiles());
    EXPECT_FALSE(QFileInfo::exists(folder));

    const QString outside = Common::getTempFilesDataPath() + "/x";
    QDir().mkpath(outside);
    QFile keep(outside + "/keep");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    for (const char* id : {"../x", "..", "", "0000ABCD/..", "12345678901234567"}) {
        SCOPED_TRACE(id);
        bridge->SLOT_saveVariable("tcdeviceid", id);
        EXPECT_FALSE(bridge->SLOT_deleteFwUpdFiles());
        EXPECT_FALSE(bridge->SLOT_downloadFirmware(remote("/users/1000/fw/pkg.zip")));
        EXPECT_TRUE(QFileInfo::exists(outside + "/keep"));
    }
    QDir(outside).removeRecursively();
}

// Over TLS a package comes only from a server whose certificate is
// trusted: a certificate error fails the download, it is never ignored.
TEST_F(FirmwareDownloadTest, an_https_download_needs_a_trusted_certificate)
{
    StandinProcess tls;
    ASSERT_TRUE(tls.start({"--tls", "--content-port", "18534", "--service-port", "18535"})) << tls.error().toStdString();
    const QString url = tls.value("remoteurl") + "/fw/tls.zip";
    ASSERT_TRUE(url.startsWith("https://127.0.0.1:18535/"));
    ASSERT_TRUE(bridge->SLOT_downloadFirmware(url));
    // With all the system's certificates loaded for it, a handshake takes
    // seconds under a sanitizer on a loaded machine.
    ASSERT_TRUE(fails->wait(test_limits::kHangLimitMs));
    EXPECT_EQ(fails->first().at(1).toString(), flagsText(VantorLib::FW_UPDATE_FAILED | VantorLib::INVALID_CONTENT));

    ASSERT_FALSE(tls.control("POST", "fault",
                             {{"path", "/v2/fw/tls.zip"}, {"status", 200}, {"body", "firmware over tls"},
                              {"content_type", "application/octet-stream"}})
                     .isNull());
    SetUp();  // a window of its own: the first one's manager keeps its connection to the server
    bool arrived = false;
    {
        const TrustedWhileAlive trusted(tls.certificate());
        ASSERT_TRUE(bridge->SLOT_downloadFirmware(url));
        arrived = saved->wait(test_limits::kHangLimitMs);
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(saved->first().at(1).toByteArray(), QByteArray("firmware over tls"));
    EXPECT_EQ(saved->first().at(0).toString(), Common::getFWUpdateDataPath("0000ABCD") + "/tls.zip");
}
