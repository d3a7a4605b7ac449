#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <memory>

#include "Common.h"
#include "DataSynchronizer.h"
#include "DownloadsTest.h"
#include "FinishedInstallers.h"
#include "JsObject.h"
#include "Logger.h"
#include "VantorClientMain.h"
#include "support/app/FakeConnectionProvider.h"
#include "support/app/UrlRecorder.h"
#include "support/qt/LogCapture.h"
#include "support/qt/SecretScan.h"
#include "support/hang_limit.hpp"

using VantorLib::Common;

namespace {

const QFileDevice::Permissions kExecuteBits =
    QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther;

// An application controller with the window without a device (the current
// window while no device reported a state) and its page bridge on the
// recording page.
class SelfUpdateTest : public DownloadsTest {
protected:
    void SetUp() override
    {
        DownloadsTest::SetUp();
        controller.reset(new VantorClientMain(nullptr, [](QObject* parent, const QString& root) -> QObject* {
            return new FakeConnectionProvider(parent, root);
        }));
        DataSynchronizer* window = controller->createDataSync(0);
        ASSERT_NE(window, nullptr);
        bridge = window->pageBridge();
        loadRecordingPage(*bridge);
    }
    void TearDown() override { controller.reset(); }

    static QString folder() { return Common::getSelfUpdateDataPath(); }
    // What the download saved as name in the self-update folder.
    static QByteArray saved(const QString& name)
    {
        QFile file(folder() + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static QString content() { return standins().value("contenturl"); }

    // Runs the event loop until the application quits, at most 5 s: the
    // milliseconds it took, or -1 when it did not quit.
    static qint64 millisecondsUntilQuit()
    {
        QElapsedTimer elapsed;
        elapsed.start();
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        limit.start(test_limits::kHangLimitMs);
        return QCoreApplication::exec() == 0 ? elapsed.elapsed() : -1;
    }

    QStringList setTextCalls()
    {
        QStringList texts;
        for (const QJsonValue& call : calls(*bridge)) {
            const QJsonArray args = call.toArray();
            if (args.first().toString() != "setText")
                continue;
            QStringList parts;
            for (int i = 2; i < args.size(); ++i)
                parts << args.at(i).toVariant().toString();
            texts << parts.join(" ");
        }
        return texts;
    }

    std::unique_ptr<VantorClientMain> controller;
    JsObject* bridge = nullptr;
};

// Libraries come first, each with its count in the progress message; the
// archive is unpacked in the self-update folder, what it held is handed to
// the desktop's opener from there, and the application quits 2 s later.
TEST_F(SelfUpdateTest, libraries_then_the_installer_are_saved_unpacked_opened_and_the_application_quits)
{
    UrlRecorder recorder;
    QSignalSpy done(bridge, SIGNAL(SIGNAL_corvaneInstallerDownloadDone(QString,QString)));
    ASSERT_TRUE(bridge->SLOT_updateCorvane(content() + "/", "langs.zip", {"run.js", "common.js"}));
    ASSERT_TRUE(recorder.wait(1));
    QElapsedTimer sinceOpening;
    sinceOpening.start();

    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.first().at(0).toString(), folder() + "/langs.zip");
    EXPECT_EQ(done.first().at(1).toString(), content());
    EXPECT_EQ(setTextCalls(), QStringList({"qxupdate_downloading 1 3", "qxupdate_downloading 2 3",
                                           "qxupdate_downloading 3 3", "qxupdate_installing"}));
    QStringList fetched;
    for (const QJsonValue& request : requests("/web/")) {
        fetched << request.toObject().value("path").toString();
        EXPECT_FALSE(request.toObject().value("headers").toObject().contains("authorization"));
    }
    EXPECT_EQ(fetched, QStringList({"/web/run.js", "/web/common.js", "/web/langs.zip"}));
    const QStringList unpacked = QDir(folder() + "/SYS/LANG").entryList(QDir::Files);
    EXPECT_FALSE(unpacked.isEmpty());
    for (const QString& name : QStringList{"run.js", "common.js", "langs.zip"}) {
        EXPECT_GT(QFileInfo(folder() + "/" + name).size(), 0) << name.toStdString();
        EXPECT_EQ(QFile::permissions(folder() + "/" + name) & kExecuteBits, 0) << name.toStdString();
    }
    EXPECT_EQ(recorder.urls(), QList<QUrl>{QUrl::fromLocalFile(folder() + "/langs")});

    ASSERT_NE(millisecondsUntilQuit(), -1);
    EXPECT_GE(sinceOpening.elapsed(), 1900);
}

// Only plain names inside the self-update folder and an installer's ending:
// anything else fails with "500" before a request is made.
TEST_F(SelfUpdateTest, unsafe_addresses_and_names_fail_with_500)
{
    struct Case {
        const char* what;
        QString url;
        QString fileName;
        QStringList libraries;
    };
    const Case cases[] = {
        {"installer name with ..", content(), "../Corvane.zip", {}},
        {"library name with ..", content(), "Corvane.zip", {"../../lib.so"}},
        {"not an installer", content(), "Corvane.exe.txt", {}},
    };
    LogCapture log;
    const int asked = requests("/").size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy fails(bridge, SIGNAL(SIGNAL_fail(QString,QString,QString)));
        EXPECT_FALSE(bridge->SLOT_updateCorvane(c.url, c.fileName, c.libraries));
        ASSERT_EQ(fails.count(), 1);
        EXPECT_EQ(fails.first().at(1).toString(), "500");
    }
    EXPECT_EQ(log.messages().filter("Update url not in accepted format: ").size(), 1);
    EXPECT_EQ(requests("/").size(), asked);
}

// Update addresses with a token in their query: "Update Corvane: ",
// "Start loading: " and the line of a name that is no installer show the
// address with the query's values masked, as does the line of a firmware
// address that is not taken; the token is not in the day's log.
TEST_F(SelfUpdateTest, update_and_firmware_addresses_reach_the_log_without_their_query_values)
{
    const QString token = "SECRET-TOKEN-42";
    SecretScan::remember(token);
    fault({{"path", "/web"}, {"status", 404}});
    LogCapture log;
    ASSERT_TRUE(bridge->SLOT_updateCorvane(content() + "?token=" + token + "&sig=abc", "Missing.EXE", {}));
    EXPECT_EQ(waitForAnswer(*bridge).value(0), "fail");
    EXPECT_FALSE(bridge->SLOT_updateCorvane(content() + "?token=" + token, "Corvane.txt", {}));
    EXPECT_FALSE(bridge->SLOT_downloadFirmware("https://cdn.example/fw/pkg.zip?token=" + token));

    const QString masked = content() + "?token=***&sig=***";
    const QStringList expected = {
        "Update Corvane: " + masked,
        "Start loading: " + masked + " to location: ",
        "Update url not in accepted format: " + content() + "?token=***",
        "Update url not in accepted format: https://cdn.example/fw/pkg.zip?token=***",
    };
    for (const QString& line : expected)
        EXPECT_EQ(log.messages().filter(line).size(), 1)
            << line.toStdString() << "\n" << log.messages().join("\n").toStdString();
    QFile file(VantorLib::Logger::instance()->getCurrentFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QString::fromUtf8(file.readAll()).contains(token));
}

// Only https, or http on this computer: the network layer refuses the
// download, the page hears the failure and nothing is installed.
TEST_F(SelfUpdateTest, an_http_address_of_another_host_is_refused_by_the_network_layer)
{
    UrlRecorder recorder;
    LogCapture log;
    QSignalSpy done(bridge, SIGNAL(SIGNAL_corvaneInstallerDownloadDone(QString,QString)));
    ASSERT_TRUE(bridge->SLOT_updateCorvane("http://10.9.9.9:18533/corvane", "Corvane.zip", {}));
    EXPECT_EQ(waitForAnswer(*bridge), QStringList({"fail", "", "0", ""}));
    EXPECT_EQ(log.messages()
                  .filter("Refused a request to http://10.9.9.9:18533/corvane/Corvane.zip: neither https nor on this computer")
                  .size(),
              1)
        << log.messages().join("\n").toStdString();
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(recorder.urls().isEmpty());
}

// The ending is compared without case; a library the server does not have
// ends the download with its status, and nothing is installed.
TEST_F(SelfUpdateTest, a_missing_library_ends_the_download_with_its_status)
{
    UrlRecorder recorder;
    QSignalSpy done(bridge, SIGNAL(SIGNAL_corvaneInstallerDownloadDone(QString,QString)));
    ASSERT_TRUE(bridge->SLOT_updateCorvane(content(), "Missing.EXE", {"missing.so"}));
    EXPECT_EQ(waitForAnswer(*bridge), QStringList({"fail", "", "404", ""}));
    EXPECT_EQ(requests("/web/Missing.EXE").size(), 0);
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(recorder.urls().isEmpty());
}

// An installer (or library) that does not arrive whole is a failed
// download: the page hears the status once, the log says how much came,
// nothing is saved and nothing is handed on to be installed.
TEST_F(SelfUpdateTest, a_file_cut_short_ends_the_download_and_nothing_is_installed)
{
    const struct {
        const char* what;
        QString installer;
        QStringList libraries;
        QString cutPath;
        const char* gzip;  // "": sent as it is
        bool withLength;
        int cutAfter;
        const char* logged;
    } rows[] = {
        {"installer", "cut.zip", {}, "/web/cut.zip", "", true, 131072, "131072 of 262144 bytes, "},
        {"gzip installer", "cut-gz.zip", {}, "/web/cut-gz.zip", "always", true, 400,
         "400 of 1360 bytes encoded as gzip, "},
        {"gzip installer without a length", "cut-gz2.zip", {}, "/web/cut-gz2.zip", "always", false, 400,
         "400 bytes encoded as gzip, "},
        {"library", "Corvane.zip", {"cut.so"}, "/web/cut.so", "", true, 131072, "131072 of 262144 bytes, "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QJsonObject spec{{"path", row.cutPath},      {"status", 200},
                         {"length", 262144},         {"cut_after", row.cutAfter},
                         {"no_length", !row.withLength}, {"content_type", "application/octet-stream"}};
        if (*row.gzip)
            spec.insert("gzip", row.gzip);
        fault(spec);
        UrlRecorder recorder;
        LogCapture log;
        QSignalSpy done(bridge, SIGNAL(SIGNAL_corvaneInstallerDownloadDone(QString,QString)));
        ASSERT_TRUE(bridge->SLOT_updateCorvane(content(), row.installer, row.libraries));
        EXPECT_EQ(waitForAnswer(*bridge), QStringList({"fail", "", "200", ""}));
        EXPECT_TRUE(waitForAnswer(*bridge, 300).isEmpty());
        EXPECT_EQ(done.count(), 0);
        EXPECT_TRUE(recorder.urls().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder() + row.cutPath.mid(4)));
        EXPECT_FALSE(QFileInfo::exists(folder() + "/" + row.installer));
        EXPECT_EQ(log.messages()
                      .filter(QStringLiteral("Update download failed, the reply did not arrive whole: ") + row.logged)
                      .size(),
                  1)
            << log.messages().join('\n').toStdString();
    }
}

// A server may send the package gzip-encoded although the download asks for
// it as it is: it is saved decoded, with its length or without.
TEST_F(SelfUpdateTest, a_whole_gzip_encoded_package_is_saved_decoded)
{
    const QByteArray package = "!<arch>\n" + QByteArray(65536, 'd');
    for (const bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with a length" : "without a length");
        const QString name = withLength ? "corvane_3.2_amd64.deb" : "corvane_3.3_amd64.deb";
        fault({{"path", "/web/" + name}, {"status", 200}, {"body", QString::fromLatin1(package)}, {"gzip", "always"},
               {"no_length", !withLength}, {"content_type", "application/vnd.debian.binary-package"}});
        UrlRecorder recorder;
        ASSERT_TRUE(bridge->SLOT_updateCorvane(content(), name, {}));
        ASSERT_TRUE(recorder.wait(1));
        EXPECT_TRUE(saved(name) == package);
    }
}

// On Linux a new version comes as a Debian package: it is downloaded like
// any installer and handed to the desktop's opener (its package installer)
// as it is.
TEST_F(SelfUpdateTest, a_debian_package_is_downloaded_and_opened_as_it_is)
{
    fault({{"path", "/web/corvane_3.1_amd64.deb"}, {"status", 200}, {"body", "!<arch>\n"},
           {"content_type", "application/vnd.debian.binary-package"}});
    UrlRecorder recorder;
    ASSERT_TRUE(bridge->SLOT_updateCorvane(content(), "corvane_3.1_amd64.deb", {}));
    ASSERT_TRUE(recorder.wait(1));
    EXPECT_EQ(recorder.urls(), QList<QUrl>{QUrl::fromLocalFile(folder() + "/corvane_3.1_amd64.deb")});
}

// A broken archive is not opened: the log says what happened and the
// current window shows the installation error with its Close button only.
TEST_F(SelfUpdateTest, a_corrupt_archive_logs_and_shows_the_install_error)
{
    fault({{"path", "/web/broken.zip"}, {"status", 200}, {"body", "this is no archive"},
           {"content_type", "application/zip"}});
    UrlRecorder recorder;
    LogCapture log;
    QSignalSpy done(bridge, SIGNAL(SIGNAL_corvaneInstallerDownloadDone(QString,QString)));
    ASSERT_TRUE(bridge->SLOT_updateCorvane(content(), "broken.zip", {}));
    ASSERT_TRUE(done.count() == 1 || done.wait(test_limits::kHangLimitMs));
    const QStringList messages = log.messages();
    const int refused = messages.indexOf("Could not uncompress zip. Run update manually.");
    ASSERT_GE(refused, 0);
    EXPECT_EQ(messages.mid(refused + 1, 2),
              QStringList({"Exitcode: 1, exitstatus: 1", "Could not run installer file from: " + folder() + "/broken.zip"}));
    EXPECT_TRUE(recorder.urls().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder() + "/broken.zip"));
    EXPECT_EQ(bridge->SLOT_offlineFileName(), "ui/progress.html");
    EXPECT_EQ(bridge->SLOT_contentTextIds(), QStringList{"updator_error_install"});
    EXPECT_EQ(bridge->SLOT_dialogButtons(), "errorDlgValues.buttons.close=1;");
    EXPECT_EQ(bridge->SLOT_executeScript(), "smain.errorCase();");
}

// The installer is opened as it is unless its name ends in ".zip" exactly;
// what an archive holds loses its execute bits. A path that no download of
// this application finished, as a page can fire it, is refused.
TEST_F(SelfUpdateTest, installers_are_opened_as_they_are_and_only_when_downloaded_here)
{
    const QString folder = SelfUpdateTest::folder();
    QProcess zip;
    zip.start("/usr/bin/python3", {"-c",
                                   "import sys, zipfile\n"
                                   "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                   "    i = zipfile.ZipInfo('Corvane'); i.external_attr = 0o100755 << 16\n"
                                   "    z.writestr(i, '#!/bin/sh\\n')\n",
                                   folder + "/Corvane.zip"});
    ASSERT_TRUE(zip.waitForFinished(test_limits::kHangLimitMs) && zip.exitCode() == 0) << zip.readAllStandardError().toStdString();
    for (const QString& name : QStringList{"Corvane.dmg", "Corvane.ZIP", "Unasked.dmg"}) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    LogCapture log;
    UrlRecorder recorder;
    emit bridge->SIGNAL_corvaneInstallerDownloadDone(folder + "/Unasked.dmg", content());
    EXPECT_TRUE(recorder.urls().isEmpty());
    EXPECT_EQ(log.messages().filter("Refused to install " + folder + "/Unasked.dmg").size(), 1);

    for (const QString& name : QStringList{"Corvane.dmg", "Corvane.ZIP", "Corvane.zip"}) {
        FinishedInstallers::add(folder + "/" + name);
        emit bridge->SIGNAL_corvaneInstallerDownloadDone(folder + "/" + name, content());
    }
    EXPECT_EQ(recorder.urls(), QList<QUrl>({QUrl::fromLocalFile(folder + "/Corvane.dmg"),
                                            QUrl::fromLocalFile(folder + "/Corvane.ZIP"),
                                            QUrl::fromLocalFile(folder + "/Corvane")}));
    EXPECT_TRUE(QFileInfo(folder + "/Corvane").isFile());
    EXPECT_EQ(QFile::permissions(folder + "/Corvane") & kExecuteBits, 0);
    // Each download is installed once.
    emit bridge->SIGNAL_corvaneInstallerDownloadDone(folder + "/Corvane.dmg", content());
    EXPECT_EQ(recorder.urls().size(), 3);
}

}  // namespace

// An installer behind a redirection comes from its target and is saved
// under the name that was asked for; one without a proof of its end (no
// length, a close or a reset ending it), or asked from a file: address,
// fails and nothing is handed on to be installed.
TEST_F(SelfUpdateTest, an_installer_follows_redirections_and_fails_without_a_proven_end_or_off_the_web)
{
    const QByteArray package = "!<arch>\n" + QByteArray(4096, 'p');
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        const QString name = QStringLiteral("corvane_%1_amd64.deb").arg(status);
        fault({{"path", "/web/" + name}, {"status", status}, {"location", content() + "/final/" + name}});
        fault({{"path", "/web/final/" + name}, {"status", 200}, {"body", QString::fromLatin1(package)},
               {"content_type", "application/vnd.debian.binary-package"}});
        UrlRecorder recorder;
        ASSERT_TRUE(bridge->SLOT_updateCorvane(content(), name, {}));
        ASSERT_TRUE(recorder.wait(1));
        EXPECT_TRUE(saved(name) == package);
    }
    struct Row {
        const char* what;
        QString url;
        QJsonObject fault;
    } rows[] = {
        {"no length, closed", content(), {{"path", "/web/corvane_closed.deb"}, {"no_length", true}}},
        {"no length, reset", content(),
         {{"path", "/web/corvane_reset.deb"}, {"no_length", true}, {"cut_after", 2000}, {"reset", true}}},
        {"a file: address", QUrl::fromLocalFile(folder()).toString(), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString name = row.fault.isEmpty() ? QStringLiteral("corvane_local.deb")
                                                 : row.fault.value("path").toString().mid(5);
        if (!row.fault.isEmpty()) {
            QJsonObject spec = row.fault;
            spec.insert("status", 200);
            spec.insert("body", QString::fromLatin1(package));
            spec.insert("content_type", "application/vnd.debian.binary-package");
            fault(spec);
        }
        UrlRecorder recorder;
        QSignalSpy done(bridge, SIGNAL(SIGNAL_corvaneInstallerDownloadDone(QString,QString)));
        ASSERT_TRUE(bridge->SLOT_updateCorvane(row.url, name, {}));
        EXPECT_EQ(waitForAnswer(*bridge).value(0), "fail");
        EXPECT_EQ(done.count(), 0);
        EXPECT_TRUE(recorder.urls().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(folder() + "/" + name));
    }
}
