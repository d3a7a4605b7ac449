#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "Common.h"
#include "ContentServer.h"
#include "SecureAddress.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/TrustedWhileAlive.h"
#include "support/web/StandinProcess.h"
#include "support/hang_limit.hpp"

using VantorLib::Common;

// Readable answers in failure messages.
void PrintTo(const QVariantList& values, std::ostream* out)
{
    QStringList parts;
    for (const QVariant& value : values) {
        const bool list = value.type() == QVariant::StringList;
        parts << (list ? "[" + value.toStringList().join(", ") + "]" : value.toString());
    }
    *out << "{" << parts.join(" | ").toStdString() << "}";
}

namespace {

const char kVersionPath[] = "/contentserver/latest_version.json";
const int kAnswerLimitMs = test_limits::kHangLimitMs;
const QString kCloseButtons = "errorDlgValues.buttons.syncagain=1;errorDlgValues.buttons.close=1;";
const QString kProxyButtons = "errorDlgValues.buttons.syncagain=1;errorDlgValues.buttons.networksettings=1;";

// The answers of one client in their order, counted from the recorder's construction.
class Answers {
public:
    explicit Answers(ContentServer& server)
    {
        EXPECT_TRUE(QObject::connect(&server, &ContentServer::SIGNAL_versionSuccess, &_loop,
                                     [this](QString version, QString path) { record({"success", version, path}); }));
        EXPECT_TRUE(QObject::connect(&server, &ContentServer::SIGNAL_versionFailed, &_loop,
                                     [this](QString xmlObj, QString code, QString message) {
                                         record({"failed", xmlObj, code, message});
                                     }));
        EXPECT_TRUE(QObject::connect(&server, &ContentServer::SIGNAL_showOfflineDialog, &_loop,
                                     [this](QString page, QStringList ids, QString buttons, QString script) {
                                         record({"dialog", page, ids, buttons, script});
                                     }));
    }

    int count() const { return _answers.size(); }
    QVariantList last() const { return _answers.isEmpty() ? QVariantList() : _answers.last(); }

    // Runs the event loop until there are n answers in all, at most limitMs.
    bool wait(int n = 1, int limitMs = kAnswerLimitMs)
    {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &_loop, &QEventLoop::quit);
        limit.start(limitMs);
        while (count() < n && limit.isActive())
            _loop.exec();
        return count() >= n;
    }

private:
    void record(const QVariantList& answer)
    {
        _answers.append(answer);
        _loop.quit();
    }

    QEventLoop _loop;
    QList<QVariantList> _answers;
};

QVariantList success(const QString& version, const QString& path)
{
    return {"success", version, path};
}

QVariantList failed(const QString& status, const QString& message)
{
    return {"failed", QString(), status, message};
}

QVariantList dialog(const QString& textId, const QString& buttons = kCloseButtons)
{
    return {"dialog", "ui/progress.html", QStringList{textId}, buttons, "App.syncMain.errorCase();"};
}

// Asks once and returns the one answer.
QVariantList askVersion(ContentServer& server)
{
    Answers answers(server);
    server.SLOT_Version();
    EXPECT_EQ(answers.count(), 0) << "answered before the event loop ran";
    EXPECT_TRUE(answers.wait()) << "no answer";
    return answers.last();
}

class ContentServerTest : public ::testing::Test {
protected:
    // A start that fails fails each test: a failure here would pass for a
    // skip of the tests.
    static void SetUpTestSuite()
    {
        _standins = new StandinProcess;
        _started = _standins->start();
    }
    static void TearDownTestSuite()
    {
        delete _standins;
        _standins = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(_started) << _standins->error().toStdString(); }
    void TearDown() override { Common::setSettingsValue("nwreqtimer", QString()); }

    static QString base() { return _standins->value("contentbaseurl"); }
    static void fault(QJsonObject spec)
    {
        spec.insert("path", kVersionPath);
        ASSERT_FALSE(_standins->control("POST", "fault", spec).isNull());
    }
    static QJsonArray requests() { return _standins->control("GET", "requests").array(); }

    static StandinProcess* _standins;
    static bool _started;
};

StandinProcess* ContentServerTest::_standins = nullptr;
bool ContentServerTest::_started = false;

}  // namespace

TEST_F(ContentServerTest, version_file_gives_version_and_path_asked_in_json_and_the_user_s_language)
{
    ContentServer server(base(), nullptr);
    for (const QString& language : {QString("de_AT"), QString("de\r\nX-Injected: 1")}) {
        Common::setSettingsValue("language", language);
        EXPECT_EQ(askVersion(server), success("1", "/web"));
        const QJsonObject headers = requests().last().toObject().value("headers").toObject();
        EXPECT_EQ(headers.value("accept").toString(), "application/json");
        // A setting that is no language code is not sent (Qt then sends its own default).
        if (language == "de_AT")
            EXPECT_EQ(headers.value("accept-language").toString(), "de_AT");
        else
            EXPECT_FALSE(headers.value("accept-language").toString().startsWith("de"));
        EXPECT_FALSE(headers.contains("x-injected"));
    }
    Common::setSettingsValue("language", QString());
}

TEST_F(ContentServerTest, replies_of_the_content_server_become_the_version_a_failure_or_the_offline_dialog)
{
    const QString version = R"({"contentserver":{"path":"/p","version":"7"}})";
    const QVariantList missing = failed("200", "Couldn't get version. It was missing from response.");
    struct Case {
        int status;
        QString body;  // "" for the stand-in's own fault body
        QVariantList answer;
    };
    const Case cases[] = {
        {200, version, success("7", "/p")},
        {200, R"({"contentserver":{"version":"7"}})", success("7", "")},
        {200, R"({"contentserver":{"path":"/p"}})", missing},
        {200, R"({"contentserver":{"path":"/p","version":7}})", missing},
        {200, "<html>not json</html>", missing},
        {200, version + QChar(0) + "} trailing bytes", success("7", "/p")},
        {302, version, success("7", "/p")},
        {301, "", dialog("error_message_408")},
        {404, "", dialog("error_message_400")},
        {500, "", dialog("error_message_400")},
        {503, "", dialog("error_message_503")},
        {407, "", dialog("error_message_407", kProxyButtons)},
    };
    ContentServer server(base(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.status).arg(c.body).toStdString());
        QJsonObject spec{{"status", c.status}};
        if (!c.body.isEmpty())
            spec.insert("body", c.body);
        fault(spec);
        EXPECT_EQ(askVersion(server), c.answer);
    }
}

TEST_F(ContentServerTest, refused_connection_to_the_configured_address_shows_the_no_connection_dialog)
{
    LogCapture log;
    ContentServer server;  // "contentbaseurl" of this program's hosts.conf: a loopback port that refuses
    ASSERT_TRUE(Common::getSettingsValue("contentbaseurl").startsWith("http://127.0.0.1:1"));
    EXPECT_EQ(askVersion(server), dialog("error_nonetworkconnection"));
    EXPECT_TRUE(log.messages().contains("Show offline error dialog."));
}

TEST_F(ContentServerTest, address_that_is_neither_https_nor_loopback_is_never_asked)
{
    for (const QString& address : {QString("http://192.0.2.7:8080"), QString("ftp://127.0.0.1"), QString()}) {
        SCOPED_TRACE(address.toStdString());
        LogCapture log;
        ContentServer server(address, nullptr);
        EXPECT_EQ(askVersion(server), dialog("error_nonetworkconnection"));
        EXPECT_EQ(log.messages().filter("Refused a request to " + address).size(), 1)
            << log.messages().join("\n").toStdString();
    }
}

TEST(secure_address_test, https_anywhere_or_http_on_this_computer)
{
    const std::pair<QString, bool> cases[] = {
        {"https://content.example/web", true}, {"http://127.0.0.1:41235", true}, {"http://127.9.8.7", true},
        {"http://[::1]:80/x", true},           {"http://LOCALHOST:5/x", true},   {"http://content.example", false},
        {"http://10.0.0.1", false},            {"http://[::2]", false},          {"ftp://127.0.0.1", false},
        {"file:///tmp/x", false},              {"https://", false},              {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isHttpsOrLoopback(QUrl(c.first)), c.second) << c.first.toStdString();
}

TEST_F(ContentServerTest, silent_server_is_given_up_after_nwreqtimer_and_answered_once)
{
    Common::setSettingsValue("nwreqtimer", "1");
    fault({{"delay", 30}});
    LogCapture log;
    ContentServer server(base(), nullptr);
    Answers answers(server);
    QElapsedTimer clock;
    clock.start();
    server.SLOT_Version();
    ASSERT_TRUE(answers.wait());
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(answers.last(), dialog("error_message_504"));
    EXPECT_EQ(log.messages().filter("did not answer within 1 s").size(), 1);
    // The next request runs the event loop again: no late second answer for the first.
    server.SLOT_Version();
    ASSERT_TRUE(answers.wait(2));
    EXPECT_EQ(answers.count(), 2);
    EXPECT_EQ(answers.last(), success("1", "/web"));
}

TEST_F(ContentServerTest, a_new_request_abandons_the_outstanding_one)
{
    ContentServer server(base(), nullptr);
    Answers answers(server);
    server.SLOT_Version();
    server.SLOT_Version();
    ASSERT_TRUE(answers.wait());
    EXPECT_EQ(answers.last(), success("1", "/web"));
    // The next request runs the event loop again: nothing came of the first.
    server.SLOT_Version();
    ASSERT_TRUE(answers.wait(2));
    EXPECT_EQ(answers.count(), 2);
}

TEST_F(ContentServerTest, an_untrusted_certificate_fails_even_for_a_host_named_in_contenturl)
{
    StandinProcess tls;
    ASSERT_TRUE(tls.start({"--tls"})) << tls.error().toStdString();
    const QString address = tls.value("contentbaseurl");
    ASSERT_TRUE(Common::getSettingsValue("contenturl").contains(QUrl(address).host()));

    LogCapture log;
    ContentServer untrusting(address, nullptr);
    EXPECT_EQ(askVersion(untrusting), dialog("error_message_sslhandshakefailed"));
    EXPECT_EQ(log.messages().filter("Certificate not trusted for 127.0.0.1").size(), 1);

    const TrustedWhileAlive trusting(tls.certificate());
    ContentServer trusted(address, nullptr);
    EXPECT_EQ(askVersion(trusted), success("1", "/web"));
}

TEST(content_server_signals_test, offline_dialog_signal_connects_by_name_with_fewer_arguments)
{
    ContentServer server(QString(), nullptr);
    QObject receiver;
    for (const char* signal : {SIGNAL(SIGNAL_showOfflineDialog(QString)),
                               SIGNAL(SIGNAL_showOfflineDialog(QString, QStringList)),
                               SIGNAL(SIGNAL_showOfflineDialog(QString, QStringList, QString)),
                               SIGNAL(SIGNAL_showOfflineDialog(QString, QStringList, QString, QString))})
        EXPECT_TRUE(QObject::connect(&server, signal, &receiver, SLOT(deleteLater()))) << signal;
}
