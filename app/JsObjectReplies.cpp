#include <QNetworkReply>

#include "BodyCeiling.h"
#include "CertificateErrorPolicy.h"
#include "EncodedBody.h"
#include "JsObject.h"
#include "Logger.h"
#include "ReplyCheck.h"
#include "ReplyFacts.h"
#include "ReplyLog.h"
#include "WebView.h"

using VantorLib::Logger;

namespace {

const QString kNoProvenEnd = QStringLiteral("nothing proves its end (no length, not chunked)");

}  // namespace

// The reply handling shared by the web view and the bridge's own managers:
// every reply is logged and judged (ReplyCheck::forPageBridge), and one
// that fails raises the offline error dialog. A page's redirection is a hop,
// not the page's answer: only its reply line is logged.

// The body is only peeked at for the log: the web engine still reads the
// page's replies after this handler, and it owns and releases them itself.
void JsObject::SLOT_replyReceived(QNetworkReply* reply)
{
    if (!reply)
        return;
    const ReplyFacts facts = ReplyFacts::of(*reply);
    // The web engine asks the redirection's target next, and that is judged.
    if (isPageReply(reply) && facts.error == QNetworkReply::NoError && facts.isFollowedRedirection()) {
        ReplyLog::writeReply(facts);
        return;
    }
    logReply(facts, reply->isOpen() ? reply->peek(reply->bytesAvailable()) : QByteArray());
    QStringList textIds;
    QString buttons;
    QString script;
    if (!ReplyCheck::forPageBridge(_contentBaseAddress)
             .isGoodNetworkReply(facts.httpStatus, facts.reasonPhrase, facts.error, textIds, buttons, script,
                                 facts.url)) {
        Logger::write(QStringLiteral("Show offline error dialog."));
        // While the bridge stops a page load, the web engine is in the middle
        // of it: the dialog page loads once it is done.
        if (_stoppingPageLoad)
            QMetaObject::invokeMethod(this, "SLOT_emitOfflineDialog", Qt::QueuedConnection,
                                      Q_ARG(QStringList, textIds), Q_ARG(QString, buttons), Q_ARG(QString, script));
        else
            SLOT_emitOfflineDialog(textIds, buttons, script);
    }
    if (reply->isRunning()) {
        Logger::write(QStringLiteral("SLOT_replyReceived: abort reply"));
        reply->abort();
    }
    if (!isPageReply(reply))
        reply->deleteLater();
}

bool JsObject::passesReplyCheck(const ReplyFacts& facts) const
{
    QStringList textIds;
    QString buttons;
    QString script;
    return ReplyCheck::forPageBridge(_contentBaseAddress)
        .isGoodNetworkReply(facts.httpStatus, facts.reasonPhrase, facts.error, textIds, buttons, script, facts.url);
}

bool JsObject::arrivedWhole(const ReplyFacts& facts, qint64 receivedBytes, const QString& action)
{
    if (!isTheAnswer(facts, action))
        return false;
    if (!facts.hasAllBytes(receivedBytes)) {
        ReplyLog::writeNotWhole(facts, receivedBytes, action);
        return false;
    }
    if (!facts.isWhole(receivedBytes)) {
        if (facts.isUnencoded())
            ReplyLog::writeNotWhole(facts, receivedBytes, action, kNoProvenEnd);
        else
            ReplyLog::writeNotTaken(facts, receivedBytes, action, QStringLiteral("not decoded on a download to disk"));
        return false;
    }
    noteRefused(facts, action);
    return true;
}

bool JsObject::arrivedWhole(const ReplyFacts& facts, QByteArray& body, const QString& action)
{
    const bool emptyAsAnnounced = body.isEmpty() && facts.isEmptyByItsHead();
    if (facts.isUnencoded() || emptyAsAnnounced || !facts.hasAllBytes(body.size()) || facts.isRedirection())
        return arrivedWhole(facts, body.size(), action);
    if (!facts.decodingFailure.isEmpty())
        return notDecoded(facts, body.size(), action, facts.decodingRefused, facts.decodingFailure);
    // Decoded here only when the reply did not (an upload's answer): small enough for the GUI thread.
    const EncodedBody decoded(facts.contentEncoding, body, BodyCeiling::decodedCeiling(facts.ceiling));
    if (!decoded.isWhole())
        return notDecoded(facts, body.size(), action, decoded.isRefusal(), decoded.failure());
    body = decoded.content();
    noteRefused(facts, action);
    return true;
}

bool JsObject::notDecoded(const ReplyFacts& facts, qint64 receivedBytes, const QString& action, bool refused,
                          const QString& reason)
{
    if (refused)
        ReplyLog::writeNotTaken(facts, receivedBytes, action, reason);
    else
        ReplyLog::writeNotWhole(facts, receivedBytes, action, reason);
    return false;
}

bool JsObject::isTheAnswer(const ReplyFacts& facts, const QString& action)
{
    if (!facts.isRedirection())
        return true;
    ReplyLog::writeRedirected(facts, action);
    return false;
}

void JsObject::noteRefused(const ReplyFacts& facts, const QString& action)
{
    if (facts.isRefused())
        ReplyLog::writeRefused(facts, action);
}

void JsObject::logReply(const ReplyFacts& facts, const QByteArray& body)
{
    ReplyLog::writeReply(facts);
    ReplyLog::writeContent(facts, body);
    SLOT_saveVariable(QStringLiteral("replyurl"), facts.url);
}

void JsObject::SLOT_emitOfflineDialog(QStringList contentTextIds, QString dialogButtons, QString executeScript)
{
    emit SIGNAL_showOfflineDialog(__progressHtmlFile, contentTextIds, dialogButtons, executeScript);
}

bool JsObject::isPageReply(const QNetworkReply* reply) const
{
    return _webView && _webView->page() && reply->manager() == _webView->page()->networkAccessManager();
}

// Never ignored, also not for the content delivery network's hosts that a
// page names in "cfurl": the reply fails with SslHandshakeFailedError.
void JsObject::SLOT_handleSslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    if (reply)
        CertificateErrorPolicy::refuse(*reply, errors);
}
