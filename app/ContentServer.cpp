/*
 * Asks the content server for its latest version file and turns each finished reply into one
 * signal. SLOT_Version() abandons any outstanding reply, then sendRequest() makes the manager
 * once, sends the GET with the user's language and arms a single-shot timer owned by the reply.
 * Whether the reply finishes or the timer aborts it, SLOT_downloadFileReceived() takes its facts
 * and body, release() cuts it loose and schedules its deletion, and answer() checks it: a good
 * reply is parsed for version and path, a bad one asks for the offline dialog. _currentReply only
 * tracks the reply a new request must abandon.
 */
#include "ContentServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <exception>

#include "CertificateErrorPolicy.h"
#include "Common.h"
#include "LanguageFile.h"
#include "LoggedAddress.h"
#include "Logger.h"
#include "NetworkErrorName.h"
#include "NetworkRequestTimeout.h"
#include "ReplyFacts.h"
#include "ServiceKeyGuard.h"

using VantorLib::Common;
using VantorLib::Logger;

const QString __progressHtmlFile2 = QStringLiteral("ui/progress.html");

namespace {

// The name by which release() finds a reply's timer among its children.
const char kTimeoutTimerName[] = "versionRequestTimeout";
// The body up to its first NUL byte.
QByteArray textPart(const QByteArray& body)
{
    const int nul = body.indexOf('\0');
    return nul < 0 ? body : body.left(nul);
}

}  // namespace

// The setting is read only here; a later change of it does not reach an existing client.
ContentServer::ContentServer(QObject* parent)
    : ContentServer(Common::getSettingsValue(QStringLiteral("contentbaseurl")), parent)
{
}

ContentServer::ContentServer(const QString& contentBaseAddress, QObject* parent)
    : QObject(parent),
      _contentBaseAddress(contentBaseAddress),
      _check(ReplyCheck::forContentServer(contentBaseAddress))
{
}

void ContentServer::SLOT_Version()
{
    abandonCurrentReply();
    sendRequest();
}

QString ContentServer::versionAddress() const
{
    // The base is used as it stands: one ending in a slash yields a double slash before
    // contentserver.
    return _contentBaseAddress + QStringLiteral("/contentserver/latest_version.json");
}

QNetworkAccessManager* ContentServer::createManager()
{
    auto* manager = new ServiceKeyGuard(this);
    // A failed connection is only logged: certificate errors then go unlogged, yet the reply still
    // fails, as nothing ignores them.
    if (!connect(manager, SIGNAL(sslErrors(QNetworkReply*, QList<QSslError>)), this,
                 SLOT(SLOT_handleSslErrors(QNetworkReply*, QList<QSslError>))))
        Logger::write(QStringLiteral(" ERROR: Could not connect the content server's certificate errors."));
    manager->setProxy(QNetworkProxy::applicationProxy());
    return manager;
}

void ContentServer::sendRequest()
{
    // Made on the first request and kept, so every later request reuses it.
    if (!_manager)
        _manager = createManager();
    QNetworkRequest request{QUrl(versionAddress())};
    request.setRawHeader("Accept", "application/json");
    const QString language = LanguageFile::acceptedCode(Common::getSettingsValue(QStringLiteral("language")));
    request.setRawHeader("Accept-Language", language.toUtf8());
    QNetworkReply* reply = _manager->get(request);
    _currentReply = reply;
    // Leaves SLOT_downloadFileReceived as the only receiver of finished(), so nothing else acts on
    // the reply when it ends.
    disconnect(reply, SIGNAL(finished()), nullptr, nullptr);
    if (!connect(reply, SIGNAL(finished()), this, SLOT(SLOT_downloadFileReceived()))) {
        // On this failure the reply stays current with no timer; only the next SLOT_Version()
        // releases it, and this request is never answered.
        Logger::write(QStringLiteral(" ERROR: Could not connect the content version reply."));
        return;
    }
    armTimeout(reply);
}

// The timer is the reply's child: it goes with the reply.
void ContentServer::armTimeout(QNetworkReply* reply)
{
    auto* timer = new QTimer(reply);
    timer->setObjectName(QLatin1String(kTimeoutTimerName));
    timer->setSingleShot(true);
    timer->setInterval(NetworkRequestTimeout::milliseconds());
    if (!connect(timer, SIGNAL(timeout()), this, SLOT(SLOT_requestTimedOut())))
        Logger::write(QStringLiteral(" ERROR: Could not bound the content version request in time."));
    timer->start();
}

void ContentServer::abandonCurrentReply()
{
    // The QPointer reads null once the reply is deleted or released, so no reply is released twice
    // through it.
    QNetworkReply* reply = _currentReply;
    if (reply)
        release(reply);
}

// Drops every connection first, so that aborting cannot bring the reply back
// to its handler.
void ContentServer::release(QNetworkReply* reply)
{
    reply->disconnect(this);
    // The timer's own connection to this client survives the reply's disconnect, so the timer is
    // stopped here instead.
    if (QTimer* timer = reply->findChild<QTimer*>(QLatin1String(kTimeoutTimerName)))
        timer->stop();
    if (reply->isRunning())
        reply->abort();
    // Deleted later rather than now, as this may run inside the reply's own finished() emission.
    reply->deleteLater();
    if (_currentReply == reply)
        _currentReply = nullptr;
}

void ContentServer::SLOT_handleSslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    if (reply)
        CertificateErrorPolicy::refuse(*reply, errors);
}

void ContentServer::SLOT_downloadFileReceived()
{
    // Without a reply as sender nothing is answered.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const ReplyFacts facts = ReplyFacts::of(*reply);
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();  // an aborted reply is closed
    release(reply);  // before anything can abort it and bring it back here
    answer(facts, body);
}

void ContentServer::SLOT_requestTimedOut()
{
    QObject* timer = sender();
    // The timer's parent is its reply (armTimeout), so the reply is found without _currentReply.
    auto* reply = timer ? qobject_cast<QNetworkReply*>(timer->parent()) : nullptr;
    // A reply already finished is left to its finished() handler.
    if (!reply || reply->isFinished())
        return;
    Logger::write(QStringLiteral("The content server did not answer within ") +
                  QString::number(NetworkRequestTimeout::seconds()) + QStringLiteral(" s (setting \"nwreqtimer\"): ") +
                  reply->url().toString());
    reply->abort();  // finishes it with OperationCanceledError, handled by SLOT_downloadFileReceived
}

void ContentServer::answer(const ReplyFacts& reply, const QByteArray& body)
{
    QStringList textIds;
    QString buttons;
    QString script;
    // The check fills the text ids, buttons and script that the offline dialog needs when the
    // reply fails.
    if (_check.isGoodNetworkReply(reply.httpStatus, reply.reasonPhrase, reply.error, textIds, buttons, script,
                                  reply.url)) {
        // A good reply is parsed even with an empty body; the missing version then fails it.
        answerVersion(body, reply.httpStatus);
        return;
    }
    Logger::write(QStringLiteral("Content version check failed: ") + LoggedAddress::of(reply.url) +
                  QStringLiteral(", status: ") + QString::number(reply.httpStatus) + QStringLiteral(", ") +
                  networkErrorName(reply.error));
    Logger::write(QStringLiteral("Show offline error dialog."));
    emit SIGNAL_showOfflineDialog(__progressHtmlFile2, textIds, buttons, script);
}

void ContentServer::answerVersion(const QByteArray& body, int httpStatus)
{
    QString version;
    QString path;
    try {
        // Malformed JSON, a missing key or a value that is not an object reads as empty rather
        // than throwing, so such a body reaches the empty-version branch.
        const QJsonObject server =
            QJsonDocument::fromJson(textPart(body)).object().value(QLatin1String("contentserver")).toObject();
        version = server.value(QLatin1String("version")).toString();
        path = server.value(QLatin1String("path")).toString();
    } catch (const std::exception&) {
        failVersion(httpStatus, QStringLiteral("Couldn't get version."));
        return;
    }
    // An empty path is accepted; only the version must be present.
    if (version.isEmpty()) {
        failVersion(httpStatus, QStringLiteral("Couldn't get version. It was missing from response."));
        return;
    }
    emit SIGNAL_versionSuccess(version, path);
}

void ContentServer::failVersion(int httpStatus, const QString& message)
{
    Logger::write(QStringLiteral("Content version check: ") + message);
    // The first argument is always empty; the error code is the HTTP status as text, for example
    // "200" for a good reply without a version.
    emit SIGNAL_versionFailed(QString(), QString::number(httpStatus), message);
}
