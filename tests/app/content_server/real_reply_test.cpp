#include <QNetworkAccessManager>
#include <gtest/gtest.h>

#include "CertificateErrorPolicy.h"
#include "ReplyCheck.h"
#include "ReplyFacts.h"
#include "ReplyLog.h"
#include "support/qt/LogCapture.h"
#include "support/qt/QtPrinters.h"
#include "support/web/StandinProcess.h"
#include "support/qt/ReplyWait.h"

namespace {

// One GET through a manager whose certificate errors go to the policy, as
// the application's managers do: the facts of the finished reply and its
// logged lines.
ReplyFacts fetch(const QString& url, QStringList& logged)
{
    LogCapture log;
    QNetworkAccessManager manager;
    EXPECT_TRUE(QObject::connect(&manager, &QNetworkAccessManager::sslErrors,
                                 [](QNetworkReply* reply, const QList<QSslError>& errors) {
                                     CertificateErrorPolicy::refuse(*reply, errors);
                                 }));
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(url)));
    EXPECT_TRUE(waitForFinished(*reply)) << url.toStdString();
    const ReplyFacts facts = ReplyFacts::of(*reply);
    ReplyLog::writeReply(facts);
    ReplyLog::writeContent(facts, reply->readAll());
    delete reply;
    logged = log.messages();
    return facts;
}

QString verdict(const ReplyCheck& check, const ReplyFacts& reply)
{
    QStringList ids;
    QString buttons;
    QString script;
    const bool good = check.isGoodNetworkReply(reply.httpStatus, reply.reasonPhrase, reply.error, ids, buttons,
                                               script, reply.url);
    return good ? QString("good") : ids.join(",");
}

}  // namespace

TEST(real_reply_test, page_bridge_check_judges_real_replies_and_refused_certificates)
{
    StandinProcess plain;
    StandinProcess tls;
    ASSERT_TRUE(plain.start()) << plain.error().toStdString();
    ASSERT_TRUE(tls.start({"--tls"})) << tls.error().toStdString();
    const QString web = plain.value("contenturl");
    const ReplyCheck check = ReplyCheck::forPageBridge(web);
    QStringList logged;

    EXPECT_EQ(verdict(check, fetch(web + "/ui/index.html", logged)), "good");
    EXPECT_EQ(logged, QStringList());

    const ReplyFacts missing = fetch(web + "/ui/missing.html", logged);
    EXPECT_EQ(missing.httpStatus, 404);
    EXPECT_EQ(verdict(check, missing), "error_message_400");
    EXPECT_EQ(logged, (QStringList{"Reply: /web/ui/missing.html, status: 404, reason: Not Found, ContentNotFoundError",
                                   "Content:\n {\"error\": \"not found\"}..."}));

    EXPECT_EQ(verdict(check, fetch(web + "/tr/missing.json", logged)), "good");
    EXPECT_EQ(logged, QStringList());

    const ReplyFacts refused = fetch(tls.value("contenturl") + "/ui/index.html", logged);
    EXPECT_EQ(refused.httpStatus, 0);
    EXPECT_EQ(refused.error, QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(verdict(ReplyCheck::forPageBridge(tls.value("contenturl")), refused),
              "error_message_sslhandshakefailed");
    EXPECT_EQ(logged.filter("Certificate not trusted for 127.0.0.1").size(), 1);
}
