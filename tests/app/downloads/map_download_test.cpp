#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include "Common.h"
#include "DownloadsTest.h"
#include "JsObject.h"
#include "support/qt/FileSizeLimit.h"
#include "support/qt/LogCapture.h"

using VantorLib::Common;

namespace {

const QString kMapType = "application/x-kelvo-map";
const QString kDeviceId = "0000ABCD";  // as the pages write it: padded, upper case

class MapDownloadTest : public DownloadsTest {
protected:
    void SetUp() override
    {
        DownloadsTest::SetUp();
        bridge.reset(new JsObject(standins().value("contenturl"), nullptr));
        loadRecordingPage(*bridge);
        bridge->SLOT_saveVariable("tcdeviceid", kDeviceId);
        bridge->SLOT_saveVariable("login_api_encoded_key", standins().value("app_key"));
        bridge->SLOT_saveVariable("major_phases", "5");
        bridge->SLOT_saveVariable("major_phase", "2");
    }

    static QString resource(const QString& name) { return standins().value("remoteurl") + "/users/1000/resources/" + name; }
    // Where the device's offline writes read the stored map from.
    static QString storedPath(const QString& name) { return Common::getDeviceOfflineDataPath(0xABCD) + "/" + name; }
    // The body the web service sends for a map of that name.
    static QByteArray mapBody(const QString& name)
    {
        QByteArray body = name.toUtf8() + '\0';
        for (int i = 0; i < 256; ++i)
            body.append(char(i));
        return body;
    }

    // The device's free space as the device reports it; true when the
    // bridge passed the report on to the page.
    bool reportFreeSpace(quint64 bytes)
    {
        QSignalSpy reported(bridge.get(), SIGNAL(SIGNAL_returnFreeSpace(qulonglong,QString)));
        bridge->SLOT_freeSpaceReceived(bytes, VantorLib::OK);
        return reported.count() == 1;
    }

    QStringList download(const QString& name, const QString& showErrorDialog = "true")
    {
        EXPECT_TRUE(bridge->SLOT_downloadFile(resource(name), "GET", kMapType, kMapType, showErrorDialog));
        return waitForAnswer(*bridge);
    }

    QJsonArray progressCalls()
    {
        QJsonArray progress;
        for (const QJsonValue& call : calls(*bridge))
            if (call.toArray().first().toString() == "progress")
                progress.append(call);
        return progress;
    }

    std::unique_ptr<JsObject> bridge;
};

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

// The map streams into the offline folder that the device's offline writes
// read (lower-case, unpadded id), the page gets the size and the status, and
// the progress runs within major phase 2 of 5 up to 100 percent. The phase
// numbers are the page's own variables: one that is not a number shows no
// progress, and its text never runs as script.
TEST_F(MapDownloadTest, a_map_streams_into_the_devices_offline_folder_with_progress)
{
    ASSERT_TRUE(reportFreeSpace(1ull << 30));
    ASSERT_EQ(download("alps.map"), QStringList({"fileRead", QString::number(mapBody("alps.map").size()), "200", ""}));
    EXPECT_EQ(bridge->SLOT_getVariable("storagefilename"), "alps.map");
    EXPECT_EQ(contentOf(storedPath("alps.map")), mapBody("alps.map"));
    const QJsonArray progress = progressCalls();
    ASSERT_FALSE(progress.isEmpty());
    for (const QJsonValue& call : progress) {
        EXPECT_EQ(call.toArray().at(1).toInt(), 5);
        EXPECT_EQ(call.toArray().at(2).toInt(), 2);
    }
    EXPECT_EQ(progress.last().toArray().at(4).toInt(), 100);
    const QJsonArray sent = requests("/v2/users/1000/resources/alps.map");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject headers = sent.first().toObject().value("headers").toObject();
    EXPECT_EQ(headers.value("authorization").toString(), "Basic " + standins().value("app_key"));
    EXPECT_EQ(headers.value("accept").toString(), kMapType);

    bridge->SLOT_saveVariable("major_phase", "2, 100, 0)); window.injected = (1");
    ASSERT_EQ(download("fjord.map").value(0), "fileRead");
    EXPECT_EQ(contentOf(storedPath("fjord.map")), mapBody("fjord.map"));
    EXPECT_EQ(progressCalls().size(), progress.size());
    EXPECT_EQ(bridge->SLOT_evaluateJS("typeof window.injected").toString(), "undefined");
}

// The application key goes only to the configured services: the same
// stand-in under another host name gets the map request without it (and
// refuses it).
TEST_F(MapDownloadTest, a_map_from_another_host_is_asked_for_without_the_key)
{
    ASSERT_TRUE(reportFreeSpace(1ull << 30));
    QString elsewhere = resource("elsewhere.map");
    elsewhere.replace("127.0.0.1", "localhost");
    ASSERT_NE(elsewhere, resource("elsewhere.map"));
    EXPECT_TRUE(bridge->SLOT_downloadFile(elsewhere, "GET", kMapType, kMapType, "true"));
    ASSERT_EQ(waitForAnswer(*bridge).value(0), "fail");
    const QJsonArray sent = requests("/v2/users/1000/resources/elsewhere.map");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_FALSE(sent.first().toObject().value("headers").toObject().contains("authorization"));
}

// The page never asked for the free space (0): the download is cancelled at
// its first chunk or report, and the page learns why.
TEST_F(MapDownloadTest, without_free_space_the_download_is_cancelled_as_disk_full)
{
    EXPECT_EQ(download("full.map"), QStringList({"fail", "", "DISK_FULL, FW_UPDATE_FAILED", ""}));
    EXPECT_TRUE(progressCalls().isEmpty());
    EXPECT_EQ(QFileInfo(storedPath("full.map")).size(), 0);
    // A cancel after the end, like one before any download, changes nothing.
    QSignalSpy fails(bridge.get(), SIGNAL(SIGNAL_fail(QString,QString,QString)));
    bridge->SLOT_cancelFileDownload(VantorLib::CANCELLED);
    EXPECT_EQ(fails.count(), 0);
}

// A reply the page's parser refuses ends as invalid content. When the page
// asked for no reply check, the refused reply still arrived whole: the
// success step's parser fails it with its status. Either way the log says
// the server refused it, not that it came cut short.
TEST_F(MapDownloadTest, a_refused_reply_fails_as_invalid_content)
{
    ASSERT_TRUE(reportFreeSpace(1ull << 30));
    const struct {
        QString showErrorDialog;
        QString flags;
    } rows[] = {{"true", "INVALID_CONTENT, FW_UPDATE_FAILED"}, {"false", "404"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.showErrorDialog.toStdString());
        const QString name = "gone-" + row.showErrorDialog + ".map";
        fault({{"path", "/v2/users/1000/resources/" + name}, {"status", 404}});
        LogCapture log;
        EXPECT_EQ(download(name, row.showErrorDialog), QStringList({"fail", "", row.flags, ""}));
        EXPECT_EQ(log.messages().filter("Map download refused by the server: status 404 ").size(), 1)
            << log.messages().join('\n').toStdString();
        EXPECT_TRUE(log.messages().filter("did not arrive whole").isEmpty());
    }
}

// What the bridge cannot store in the device's folder is refused before
// anything is asked of the web service.
TEST_F(MapDownloadTest, names_types_and_device_ids_it_cannot_store_are_refused)
{
    struct Case {
        const char* what;
        QString url;
        QString deviceId;
        QString contentType;
    };
    const Case cases[] = {
        {"url ending in /", resource(""), kDeviceId, kMapType},
        {"name ..", resource(".."), kDeviceId, kMapType},
        {"device id outside the offline folder", resource("refused.map"), "../x", kMapType},
        {"no device id", resource("refused.map"), "", kMapType},
        {"not a map", resource("refused.map"), kDeviceId, "application/x-protobuf"},
    };
    const int asked = requests("/v2/users/1000/resources/").size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bridge->SLOT_saveVariable("tcdeviceid", c.deviceId);
        QSignalSpy fails(bridge.get(), SIGNAL(SIGNAL_fail(QString,QString,QString)));
        EXPECT_FALSE(bridge->SLOT_downloadFile(c.url, "GET", c.contentType, c.contentType, "true"));
        ASSERT_EQ(fails.count(), 1);
        EXPECT_EQ(fails.first().at(1).toString(), "FILE_OPERATION_FAILED");
    }
    EXPECT_EQ(requests("/v2/users/1000/resources/").size(), asked);
    EXPECT_FALSE(QFileInfo::exists(Common::getDeviceOfflineDataPath(0xABCD) + "/refused.map"));
}

// A map the server cuts short is a failed download, also when the page asked
// for no reply check, and also when it came gzip-encoded, with its length or
// without; the log says how much of it came. A map goes to disk as it comes,
// undecoded: one encoded anyway cannot be proven whole and is not taken,
// however much came.
TEST_F(MapDownloadTest, a_map_cut_short_or_encoded_fails_as_invalid_content)
{
    ASSERT_TRUE(reportFreeSpace(1ull << 30));
    const struct {
        const char* showErrorDialog;
        const char* gzip;  // "": sent as it is
        bool withLength;
        int cutAfter;  // 0: the whole body
        const char* logged;
    } rows[] = {
        {"true", "", true, 131072, "did not arrive whole: 131072 of 262144 bytes, "},
        {"false", "", true, 131072, "did not arrive whole: 131072 of 262144 bytes, "},
        {"true", "always", true, 400, "did not arrive whole: 400 of 1360 bytes encoded as gzip, "},
        {"true", "always", false, 400,
         "was not taken: 400 bytes encoded as gzip, not decoded on a download to disk, "},
        {"true", "always", true, 0,
         "was not taken: 1360 of 1360 bytes encoded as gzip, not decoded on a download to disk, "},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.logged);
        const QString name = QStringLiteral("cut-%1.map").arg(index++);
        QJsonObject spec{{"path", "/v2/users/1000/resources/" + name}, {"status", 200}, {"length", 262144},
                         {"no_length", !row.withLength}, {"content_type", kMapType}};
        if (row.cutAfter > 0)
            spec.insert("cut_after", row.cutAfter);
        if (*row.gzip)
            spec.insert("gzip", row.gzip);
        fault(spec);
        LogCapture log;
        EXPECT_EQ(download(name, row.showErrorDialog),
                  QStringList({"fail", "", "INVALID_CONTENT, FW_UPDATE_FAILED", ""}));
        EXPECT_EQ(log.messages()
                      .filter(QStringLiteral("Map download failed, the reply ") + row.logged)
                      .size(),
                  1)
            << log.messages().join('\n').toStdString();
        EXPECT_TRUE(waitForAnswer(*bridge, 300).isEmpty());
    }
}

// The disk fills up at the map's tail (the file cannot grow past 69,632 of
// the map's 73,728 bytes). The last 8,192 bytes come on their own, so the
// file only buffers them and the full disk shows when they are flushed at
// the end (should they come with the rest, the write of that chunk fails):
// either way the download fails as a file operation, the log says so, and
// the stored file is not taken for a whole map.
TEST_F(MapDownloadTest, a_map_that_cannot_be_stored_whole_fails)
{
    ASSERT_TRUE(reportFreeSpace(1ull << 30));
    fault({{"path", "/v2/users/1000/resources/full-disk.map"}, {"status", 200}, {"length", 73728},
           {"pause_after", 65536}, {"pause", 0.3}, {"content_type", kMapType}});
    LogCapture log;
    QStringList answer;
    {
        FileSizeLimit full(69632);
        ASSERT_TRUE(full.isSet());
        answer = download("full-disk.map");
    }
    EXPECT_EQ(answer, QStringList({"fail", "",
                                   Common::stringFromStateFlags(VantorLib::FILE_OPERATION_FAILED |
                                                                VantorLib::FW_UPDATE_FAILED),
                                   ""}));
    EXPECT_EQ(log.messages().filter(QRegularExpression("^(Could not write to file: |Map download failed, the map "
                                                       "could not be stored whole \\(73728 bytes\\): )"))
                  .size(),
              1)
        << log.messages().join('\n').toStdString();
    EXPECT_LE(QFileInfo(storedPath("full-disk.map")).size(), 69632);
}

// A map behind a redirection comes from its target, stored whole under the
// name that was asked for; a map without a proof of its end (no length, a
// close or a reset ending it) or from a file: address fails, and the page
// gets no size.
TEST_F(MapDownloadTest, a_map_follows_redirections_and_fails_without_a_proven_end_or_off_the_web)
{
    ASSERT_TRUE(reportFreeSpace(1ull << 30));
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        const QString name = QStringLiteral("moved-%1.map").arg(status);
        const QString target = QStringLiteral("/v2/users/1000/resources/target-%1.map").arg(status);
        fault({{"path", "/v2/users/1000/resources/" + name}, {"status", status}, {"location", target}});
        fault({{"path", target}, {"status", 200}, {"length", 70000}, {"content_type", kMapType}});
        ASSERT_EQ(download(name), QStringList({"fileRead", "70000", "200", ""}));
        EXPECT_EQ(contentOf(storedPath(name)).size(), 70000);
    }
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        const QString name = reset ? "endless-reset.map" : "endless-closed.map";
        fault({{"path", "/v2/users/1000/resources/" + name}, {"status", 200}, {"length", 16384}, {"no_length", true},
               {"cut_after", 8000}, {"reset", reset}, {"content_type", kMapType}});
        EXPECT_EQ(download(name).value(0), "fail");
    }
    QTemporaryDir folder;
    LogCapture log;
    EXPECT_TRUE(bridge->SLOT_downloadFile(QUrl::fromLocalFile(folder.filePath("local.map")).toString(), "GET",
                                          kMapType, kMapType, "false"));
    EXPECT_EQ(waitForAnswer(*bridge).value(0), "fail");
    EXPECT_EQ(log.messages().filter("Refused a transfer from file://").size(), 1);
}
