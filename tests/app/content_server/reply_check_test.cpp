#include <QFile>
#include <QMetaEnum>
#include <QNetworkReply>
#include <gtest/gtest.h>

#include "Common.h"
#include "Logger.h"
#include "NetworkErrorName.h"
#include "ReplyCheck.h"
#include "ReplyFacts.h"
#include "ReplyLog.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/qt/SecretScan.h"

namespace {

using Error = QNetworkReply::NetworkError;

const QString kBase = "https://cs.example/web";
const QString kNoErrorLine = "No error defined for this code. req error: ";

// What one check said: the text id ("" when good), whether the dialog offers
// the network settings, and the name in the no-error-defined line ("-" for none).
struct Verdict {
    QString textId;
    bool proxyButtons = false;
    QString undefinedName = "-";
};

Verdict judge(const ReplyCheck& check, int status, Error error, const QString& url)
{
    LogCapture log;
    QStringList ids{"earlier"};
    QString buttons = "untouched";
    QString script = "untouched";
    Verdict verdict;
    const bool good = check.isGoodNetworkReply(status, "ignored", error, ids, buttons, script, url);
    for (const QString& message : log.messages()) {
        if (message.startsWith(kNoErrorLine))
            verdict.undefinedName = message.mid(kNoErrorLine.size());
    }
    if (good) {
        EXPECT_EQ(ids, QStringList{"earlier"});
        EXPECT_EQ(buttons, "untouched");
        EXPECT_EQ(script, "untouched");
        return verdict;
    }
    EXPECT_EQ(ids.size(), 2);
    EXPECT_EQ(ids.first(), "earlier");
    verdict.textId = ids.last();
    EXPECT_EQ(script, "App.syncMain.errorCase();");
    const QString networkSettings = "errorDlgValues.buttons.syncagain=1;errorDlgValues.buttons.networksettings=1;";
    const QString close = "errorDlgValues.buttons.syncagain=1;errorDlgValues.buttons.close=1;";
    EXPECT_TRUE(buttons == networkSettings || buttons == close) << buttons.toStdString();
    verdict.proxyButtons = buttons == networkSettings;
    return verdict;
}

struct CheckCase {
    int status;
    Error error;
    QString url;
    QString pageBridgeId;     // "" when good
    QString contentServerId;  // "" when good
    bool proxyButtons;
    QString undefinedName;  // "-": no no-error-defined line
};

}  // namespace

TEST(reply_check_test, both_checks_follow_the_status_and_error_tables_and_their_exemptions)
{
    const QString page = kBase + "/ui/index.html";
    const CheckCase cases[] = {
        // Good before any table: built-in pages, other servers, success statuses.
        {404, Error::ContentNotFoundError, "qrc:/resources/ui/index.html", "", "", false, "-"},
        {500, Error::InternalServerError, "https://api.example/v2/time", "", "", false, "-"},
        {200, Error::NoError, page, "", "", false, "-"},
        {204, Error::NoError, page, "", "", false, "-"},
        {302, Error::NoError, page, "", "", false, "-"},
        {304, Error::NoError, page, "", "", false, "-"},
        {0, Error::NoError, page, "", "", false, "-"},
        // HTTP statuses above 300.
        {404, Error::ContentNotFoundError, page, "error_message_400", "error_message_400", false, "-"},
        {500, Error::InternalServerError, page, "error_message_400", "error_message_400", false, "-"},
        {401, Error::AuthenticationRequiredError, page, "error_message_401", "error_message_401", false, "-"},
        {502, Error::UnknownServerError, page, "error_nonetworkconnection", "error_nonetworkconnection", false, "-"},
        {503, Error::ServiceUnavailableError, page, "error_message_503", "error_message_503", false, "-"},
        {305, Error::NoError, page, "error_message_305", "error_message_305", true, "-"},
        {407, Error::ProxyAuthenticationRequiredError, page, "error_message_407", "error_message_407", true, "-"},
        {1001, Error::NoError, page, "error_message_sslhandshakefailed", "error_message_sslhandshakefailed", false,
         "-"},
        {1005, Error::NoError, page, "error_nonetworkconnection", "error_nonetworkconnection", false, "-"},
        {1002, Error::NoError, page, "error_message_408", "error_message_408", false, "-"},
        {403, Error::ContentAccessDenied, page, "error_message_408", "error_message_408", false, "ContentAccessDenied"},
        {301, Error::NoError, page, "error_message_408", "error_message_408", false, "0"},
        // Transport failures (no status).
        {0, Error::ConnectionRefusedError, page, "error_nonetworkconnection", "error_nonetworkconnection", false, "-"},
        {0, Error::ProtocolFailure, page, "error_nonetworkconnection", "error_nonetworkconnection", false, "-"},
        {0, Error::OperationCanceledError, page, "error_message_504", "error_message_504", false, "-"},
        {0, Error::SslHandshakeFailedError, page, "error_message_sslhandshakefailed",
         "error_message_sslhandshakefailed", false, "-"},
        {0, Error::AuthenticationRequiredError, page, "error_message_sslhandshakefailed",
         "error_message_sslhandshakefailed", false, "-"},
        {0, Error::ProxyConnectionRefusedError, page, "error_message_305", "error_message_305", true, "-"},
        {0, Error::ProxyAuthenticationRequiredError, page, "error_message_407", "error_message_407", true, "-"},
        {0, Error::ContentOperationNotPermittedError, page, "error_message_401", "error_message_401", false, "-"},
        {0, Error::ContentNotFoundError, page, "error_message_400", "error_message_400", false, "-"},
        {0, Error::ProtocolUnknownError, page, "error_message_400", "error_message_400", false, "-"},
        {0, Error::RemoteHostClosedError, page, "error_message_408", "error_message_408", false, "2"},
        {0, Error::NetworkSessionFailedError, page, "error_message_408", "error_message_408", false, "8"},
        // Exemptions: images and translations for both, ".json" for the page bridge only.
        {404, Error::ContentNotFoundError, kBase + "/img/a.png", "", "", false, "-"},
        {1002, Error::NoError, kBase + "/img/a.gif", "", "", false, "-"},
        {403, Error::ContentAccessDenied, kBase + "/img/a.jpg", "", "", false, "ContentAccessDenied"},
        {404, Error::ContentNotFoundError, kBase + "/tr/translation_de", "", "", false, "-"},
        {0, Error::ConnectionRefusedError, kBase + "/tr/translation_de", "", "", false, "-"},
        {404, Error::ContentNotFoundError, kBase + "/contentserver/latest_version.json", "", "error_message_400", false,
         "-"},
        {0, Error::OperationCanceledError, kBase + "/v.json", "", "error_message_504", false, "-"},
        // A closed connection passes for an image only, never through the
        // ".json" exemption (it has no failure code).
        {0, Error::RemoteHostClosedError, kBase + "/img/a.png", "", "", false, "2"},
        {0, Error::RemoteHostClosedError, kBase + "/tr/a.json", "error_message_408", "error_message_408", false, "2"},
        // The single sign-on poll may time out.
        {503, Error::ServiceUnavailableError, kBase + "/login/sso/associateToApp", "", "", false, "-"},
        {0, Error::OperationCanceledError, kBase + "/login/sso/associateToApp", "", "", false, "-"},
        {502, Error::UnknownServerError, kBase + "/login/sso/associateToApp", "error_nonetworkconnection",
         "error_nonetworkconnection", false, "-"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.status).arg(int(c.error)).arg(c.url).toStdString());
        const Verdict bridge = judge(ReplyCheck::forPageBridge(kBase), c.status, c.error, c.url);
        const Verdict client = judge(ReplyCheck::forContentServer(kBase), c.status, c.error, c.url);
        EXPECT_EQ(bridge.textId, c.pageBridgeId);
        EXPECT_EQ(client.textId, c.contentServerId);
        EXPECT_EQ(bridge.proxyButtons, c.proxyButtons);
        EXPECT_EQ(client.proxyButtons, c.proxyButtons);
        EXPECT_EQ(bridge.undefinedName, c.undefinedName);
        EXPECT_EQ(client.undefinedName, c.undefinedName);
    }
}

TEST(reply_check_test, an_empty_base_address_judges_every_address_and_markers_count_only_after_the_start)
{
    const ReplyCheck check = ReplyCheck::forPageBridge(QString());
    EXPECT_EQ(judge(check, 500, Error::InternalServerError, "https://api.example/v2/time").textId,
              "error_message_400");
    EXPECT_EQ(judge(check, 503, Error::ServiceUnavailableError, "/login/sso").textId, "error_message_503");
    EXPECT_EQ(judge(check, 404, Error::ContentNotFoundError, ".png").textId, "error_message_400");
    EXPECT_EQ(judge(check, 404, Error::ContentNotFoundError, "QRC:/resources/ui/index.html").textId,
              "error_message_400");
}

TEST(reply_check_test, network_errors_are_named_as_in_qt_for_the_known_ones_else_by_number)
{
    const QList<Error> named = {
        Error::ConnectionRefusedError, Error::HostNotFoundError, Error::TimeoutError,
        Error::OperationCanceledError, Error::SslHandshakeFailedError, Error::TemporaryNetworkFailureError,
        Error::UnknownNetworkError, Error::ProxyConnectionRefusedError, Error::ProxyConnectionClosedError,
        Error::ProxyNotFoundError, Error::ProxyTimeoutError, Error::ProxyAuthenticationRequiredError,
        Error::UnknownProxyError, Error::ContentAccessDenied, Error::ContentOperationNotPermittedError,
        Error::ContentNotFoundError, Error::AuthenticationRequiredError, Error::ContentReSendError,
        Error::UnknownContentError, Error::ProtocolUnknownError, Error::ProtocolInvalidOperationError,
        Error::ProtocolFailure};
    ASSERT_EQ(named.size(), 22);
    const QMetaEnum errors = QMetaEnum::fromType<Error>();
    for (int i = 0; i < errors.keyCount(); ++i) {
        const auto error = Error(errors.value(i));
        const QString expected = named.contains(error) ? QString(errors.key(i)) : QString::number(errors.value(i));
        EXPECT_EQ(networkErrorName(error), expected);
    }
    EXPECT_EQ(networkErrorName(Error(12345)), "12345");
}

namespace {

QStringList logged(const ReplyFacts& reply, const QByteArray& body)
{
    LogCapture log;
    ReplyLog::writeReply(reply);
    ReplyLog::writeContent(reply, body);
    return log.messages();
}

ReplyFacts facts(int status, Error error, const QString& url, const QString& reason = QString(),
                 const QString& redirect = QString())
{
    ReplyFacts reply;
    reply.httpStatus = status;
    reply.error = error;
    reply.url = url;
    reply.reasonPhrase = reason;
    reply.redirectTarget = redirect;
    return reply;
}

}  // namespace

TEST(reply_check_test, replies_are_logged_with_their_decoded_path_and_failed_bodies_cut_to_one_line)
{
    const QString page = kBase + "/ui/my%20page.html?token=abc";
    EXPECT_EQ(logged(facts(200, Error::NoError, page, "OK"), "body"), QStringList());
    EXPECT_EQ(logged(facts(204, Error::NoError, page, "No Content"), ""),
              QStringList{"Reply: /web/ui/my page.html, status: 204, reason: No Content, 0"});
    EXPECT_EQ(logged(facts(302, Error::NoError, page, "Found", "https://cs.example/next"), ""),
              QStringList{"Reply: /web/ui/my page.html, status: 302, reason: Found, 0, redirected to: "
                          "https://cs.example/next"});
    EXPECT_EQ(logged(facts(301, Error::NoError, page, "Moved", "https://cs.example/next"), ""),
              QStringList{"Reply: /web/ui/my page.html, status: 301, reason: Moved, 0"});
    EXPECT_EQ(logged(facts(0, Error::ConnectionRefusedError, page), ""),
              QStringList{"Reply: /web/ui/my page.html, status: 0, reason: , ConnectionRefusedError"});
    for (const QString& quiet : {kBase + "/img/a.png", kBase + "/a.json", kBase + "/tr/translation_de"})
        EXPECT_EQ(logged(facts(500, Error::InternalServerError, quiet), "error"), QStringList()) << quiet.toStdString();
    // A built-in page gets no reply line, but a failed body is shown.
    EXPECT_EQ(logged(facts(500, Error::InternalServerError, "qrc:/resources/ui/x.html"), "error"),
              QStringList{"Content:\n error..."});

    QByteArray body;
    for (int i = 0; body.size() < 1000; ++i)
        body += "line\t" + QByteArray::number(i) + "\r\n";
    QString flat = QString::fromUtf8(body);
    flat.remove('\t').remove('\r').remove('\n');
    EXPECT_EQ(logged(facts(500, Error::InternalServerError, page, "Internal Server Error"), body).last(),
              "Content:\n " + flat.left(150) + "...");
    EXPECT_EQ(logged(facts(0, Error::OperationCanceledError, page), QByteArray("a\0b", 3)).last(),
              "Content:\n ab...");
    EXPECT_EQ(logged(facts(0, Error::OperationCanceledError, page), "\r\n\t").size(), 1);
    // Only the body's start is read, yet a character is read whole wherever
    // it stands, after thousands of line ends too.
    EXPECT_EQ(logged(facts(500, Error::InternalServerError, page), QByteArray(4095, '\n') + "\xc3\xa9" + QByteArray(9000, 'x'))
                  .last(),
              QString::fromUtf8("Content:\n \xc3\xa9") + QString(149, 'x') + "...");
}

// What a reply brings that must stay home: a 401 body that echoes the key
// and its Basic header (the key also where the 150-character cut would
// halve it), a redirection to an address with user info and a token. The
// lines keep their form; the day's log holds none of the secrets.
TEST(reply_check_test, secrets_a_reply_brings_are_absent_from_the_days_log)
{
    const QString key = VantorLib::Common::getSettingsValue("apploginapikey");
    ASSERT_GE(key.size(), 8);
    const QString basic = QString::fromLatin1(
        VantorLib::Common::createBasicAuth(VantorLib::Common::getSettingsValue("apploginname"), key));
    SecretScan::remember("SECRET-PASS-77");
    SecretScan::remember("SECRET-TOKEN-42");
    const QString service = "https://ws.example/v2/users/1000/data";
    const QString echo = "invalid key " + key + " for this request. Authorization: Basic " + basic;
    const struct {
        ReplyFacts reply;
        QByteArray body;
        QStringList lines;
    } rows[] = {
        {facts(401, Error::AuthenticationRequiredError, service, "Unauthorized"), echo.toUtf8(),
         {"Reply: /v2/users/1000/data, status: 401, reason: Unauthorized, AuthenticationRequiredError",
          "Content:\n invalid key *** for this request. Authorization: Basic ***..."}},
        {facts(401, Error::AuthenticationRequiredError, service, "Unauthorized"), QByteArray(140, '.') + key.toUtf8(),
         {"Reply: /v2/users/1000/data, status: 401, reason: Unauthorized, AuthenticationRequiredError",
          "Content:\n " + QString(140, '.') + "***..."}},
        {facts(302, Error::NoError, kBase + "/ui/a.html", "Found",
               "https://user:SECRET-PASS-77@cdn.example/f?token=SECRET-TOKEN-42&sig=abc"),
         QByteArray(),
         {"Reply: /web/ui/a.html, status: 302, reason: Found, 0, redirected to: "
          "https://cdn.example/f?token=***&sig=***"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(logged(row.reply, row.body), row.lines);
    QFile file(VantorLib::Logger::instance()->getCurrentFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString day = QString::fromUtf8(file.readAll());
    for (const QString& secret : {key, basic, key.left(10), QString("SECRET-PASS-77"),
                                  QString("SECRET-TOKEN-42"), QString("user:")})
        EXPECT_FALSE(day.contains(secret)) << secret.toStdString();
}

// Whether a reply arrived whole judges the transport and the proof of its
// end: the error Qt gives an error status is no transport error, but a
// connection lost, timed out or failing in its protocol is, whatever the
// status. The end is proven by the declared length met or by the last chunk;
// a body without either (one a close or a reset ended) is not whole, unless
// its head says there is none (204, 304, a length of 0), whatever coding it
// names.
TEST(reply_check_test, a_reply_is_whole_without_a_transport_error_and_with_a_proven_end)
{
    const struct {
        int status;
        Error error;
        qint64 declared;
        bool chunked;
        QByteArray coding;
        qint64 received;
        bool whole;
    } cases[] = {
        {200, Error::NoError, 14, false, "", 14, true},
        {200, Error::NoError, -1, true, "", 14, true},
        {200, Error::NoError, -1, false, "", 14, false},
        {200, Error::NoError, 14, false, "gzip", 14, false},
        {204, Error::NoError, -1, false, "gzip", 0, true},
        {201, Error::NoError, 0, false, "gzip", 0, true},
        {304, Error::NoError, -1, false, "", 0, true},
        {401, Error::AuthenticationRequiredError, 14, false, "", 14, true},
        {400, Error::ProtocolInvalidOperationError, 14, false, "", 14, true},
        {404, Error::ContentNotFoundError, 14, false, "", 14, true},
        {407, Error::ProxyAuthenticationRequiredError, 14, false, "", 14, true},
        {500, Error::InternalServerError, -1, true, "", 14, true},
        {500, Error::InternalServerError, -1, false, "", 14, false},
        {502, Error::UnknownServerError, 14, false, "", 14, true},
        {500, Error::InternalServerError, 20, false, "", 14, false},
        {500, Error::RemoteHostClosedError, 14, false, "", 14, false},
        {401, Error::OperationCanceledError, 14, false, "", 14, false},
        {200, Error::ProtocolFailure, -1, true, "", 14, false},
        {200, Error::RemoteHostClosedError, 14, false, "", 14, false},
        {0, Error::ContentNotFoundError, -1, false, "", 14, false},
        {0, Error::ProxyAuthenticationRequiredError, -1, false, "", 14, false},
        {0, Error::OperationCanceledError, -1, false, "", 14, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1 %2 %3 %4 %5")
                         .arg(c.status)
                         .arg(networkErrorName(c.error))
                         .arg(c.declared)
                         .arg(c.chunked ? "chunked" : "")
                         .arg(QString::fromLatin1(c.coding))
                         .toStdString());
        ReplyFacts reply = facts(c.status, c.error, "https://ws.example/v2/users/1");
        reply.declaredLength = c.declared;
        reply.chunked = c.chunked;
        reply.contentEncoding = c.coding;
        EXPECT_EQ(reply.isWhole(c.received), c.whole);
    }
}
