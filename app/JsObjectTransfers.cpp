#include <QNetworkConfiguration>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebPage>

#include "BinaryTransferManager.h"
#include "BodyCeiling.h"
#include "Common.h"
#include "ConnectionChain.h"
#include "JsObject.h"
#include "LoggedAddress.h"
#include "Logger.h"
#include "NetworkRequestTimeout.h"
#include "ReplyFacts.h"
#include "ServiceKeyGuard.h"
#include "ServiceKeyScope.h"
#include "SettingsCache.h"
#include "WebView.h"

using VantorLib::Common;
using VantorLib::Logger;
using VantorLib::SettingsCache;

// Web-service binary transfers: the binary reads and writes, the network
// managers they use and the network request timer. (The timer stop slots
// are with the page loading.)

namespace {

// Marks a reply whose outcome the page has had, so that the second pass of
// an aborted reply through the same handler reports nothing again.
const char* const kReplyHandled = "corvaneReplyHandled";

// A body for the page: Base64 for binary content, else its text up to the
// first NUL byte.
QString pageText(const QByteArray& body, bool binary)
{
    if (binary)
        return QString::fromLatin1(body.toBase64());
    const int end = body.indexOf('\0');
    return QString::fromUtf8(end < 0 ? body : body.left(end));
}

QByteArray settingBytes(const char* key)
{
    return SettingsCache::value(QLatin1String(key)).toUtf8();
}

// True the first time a reply comes through a transfer handler; a reply
// that comes again (aborted while it was handled) is only released.
bool takeFirstPass(QNetworkReply* reply)
{
    if (!reply)
        return false;
    if (reply->property(kReplyHandled).toBool()) {
        reply->deleteLater();
        return false;
    }
    reply->setProperty(kReplyHandled, true);
    return true;
}

// An aborted reply is closed: it has nothing more to read.
QByteArray readBody(QNetworkReply* reply)
{
    return reply->isOpen() ? reply->readAll() : QByteArray();
}

void releaseReply(QNetworkReply* reply, const char* handler)
{
    if (reply->isRunning()) {
        Logger::write(QLatin1String(handler) + QStringLiteral(": abort reply"));
        reply->abort();
    }
    reply->deleteLater();
}

}  // namespace

// Shares the page's cookies, so that the session the page's own requests
// opened goes with the bridge's. The jar belongs to the bridge from now on:
// the page (and its manager) may go before the bridge's managers do.
QNetworkAccessManager* JsObject::createManager(QString)
{
    auto* manager = new BinaryTransferManager(this);
    if (_webView && _webView->page()) {
        QNetworkAccessManager* pageManager = _webView->page()->networkAccessManager();
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        manager->setConfiguration(pageManager->activeConfiguration());
        QT_WARNING_POP
        QNetworkCookieJar* jar = pageManager->cookieJar();
        manager->setCookieJar(jar);
        jar->setParent(this);
    }
    ConnectionChain chain;
    chain.connect(manager, SIGNAL(sslErrors(QNetworkReply*,QList<QSslError>)), this,
                  SLOT(SLOT_handleSslErrors(QNetworkReply*,QList<QSslError>)))
        .connect(manager, SIGNAL(networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility)), this,
                 SLOT(SLOT_networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility)))
        .connect(manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(SLOT_replyReceived(QNetworkReply*)));
    if (!chain.ok())
        Logger::write(QStringLiteral(" ERROR: Could not connect a network manager of the sync window: its "
                                     "transfers may never be answered."));
    return manager;
}

// One transfer is outstanding at a time: the shared manager's replies all
// go to the handler of the latest one.
QNetworkAccessManager* JsObject::binaryTransferManager(const char* replySlot)
{
    if (!_binaryTransferManager)
        _binaryTransferManager = createManager(QString());
    disconnect(_binaryTransferManager, SIGNAL(finished(QNetworkReply*)), nullptr, nullptr);
    if (!connect(_binaryTransferManager, SIGNAL(finished(QNetworkReply*)), this, replySlot))
        Logger::write(QStringLiteral(" ERROR: Could not connect the binary transfer handler: the page gets no "
                                     "answer for this transfer."));
    return _binaryTransferManager;
}

void JsObject::addServiceKey(QNetworkRequest& request) const
{
    if (ServiceKeyScope::allows(request.url()))
        request.setRawHeader("Authorization",
                             "Basic " + _sessionVariables.value(QStringLiteral("login_api_encoded_key")).toUtf8());
}

// Bounds the reply by the setting "nwreqtimer" (NetworkRequestTimeout). A
// reply that runs out is aborted, so that it finishes once, with
// OperationCanceledError, through its transfer handler.
void JsObject::startNWRequestTimer(QNetworkReply* reply)
{
    if (!_networkRequestTimer) {
        _networkRequestTimer = new QTimer(this);
        if (!connect(_networkRequestTimer, SIGNAL(timeout()), this, SLOT(SLOT_networkRequestTimedOut())))
            Logger::write(QStringLiteral(" ERROR: Could not connect the network request timer: transfers run "
                                         "without a time-out."));
    }
    _networkRequestTimer->stop();
    _networkRequestTimer->setInterval(NetworkRequestTimeout::milliseconds());
    _networkRequestTimer->setSingleShot(true);
    _networkRequestTimer->setTimerType(Qt::PreciseTimer);
    _timedReply = reply;
    _networkRequestTimer->start();
    _networkRequestTimerId = _networkRequestTimer->timerId();
}

void JsObject::SLOT_networkRequestTimedOut()
{
    _networkRequestTimerId = -1;
    if (!_timedReply || !_timedReply->isRunning())
        return;
    Logger::write(QStringLiteral("Network request timed out: ") + LoggedAddress::of(_timedReply->url()));
    _timedReply->abort();
}

void JsObject::SLOT_readBinaryFromRemote(QString url, QString, QString acceptType, bool useLocalBuffer,
                                         QString showErrorDialog)
{
    QNetworkAccessManager* manager =
        binaryTransferManager(SLOT(SLOT_readBinaryFromRemoteReplyReceived(QNetworkReply*)));
    _useLocalBuffer = useLocalBuffer;
    _replyDialogText = showErrorDialog;
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("Accept", acceptType.toUtf8());
    BodyCeiling::set(request, BodyCeiling::kReadBytes);
    if (url == Common::getSettingsValue(QStringLiteral("remoteurl")))
        addServiceKey(request);
    request.setRawHeader("Accept-Language", settingBytes("language"));
    startNWRequestTimer(manager->get(request));
}

void JsObject::SLOT_readBinary(QString url, QString httpMethod, QString acceptType)
{
    SLOT_readBinaryFromRemote(url, httpMethod, acceptType, false, QStringLiteral("true"));
}

void JsObject::SLOT_writeBinaryToRemote(QString url, QString httpMethod, QString data, QString contentType,
                                        QString acceptType, QString contentEncoding)
{
    QNetworkAccessManager* manager =
        binaryTransferManager(SLOT(SLOT_writeBinaryToRemoteReplyReceived(QNetworkReply*)));
    const QByteArray body = QByteArray::fromBase64(data.toLatin1());
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("Content-Type", contentType.toUtf8());
    request.setRawHeader("Accept", acceptType.toUtf8());
    BodyCeiling::set(request, BodyCeiling::kUploadAnswerBytes);
    addServiceKey(request);
    request.setRawHeader("Accept-Language", settingBytes("language"));
    if (!contentEncoding.isEmpty())
        request.setRawHeader("Content-Encoding", contentEncoding.toUtf8());
    QNetworkReply* reply =
        httpMethod == QLatin1String("PUT") ? manager->put(request, body) : manager->post(request, body);
    startNWRequestTimer(reply);
}

void JsObject::SLOT_writeBinary(QString url, QString httpMethod, QString data, QString contentType,
                                QString acceptType, QString contentEncoding)
{
    SLOT_writeBinaryToRemote(url, httpMethod, data, contentType, acceptType, contentEncoding);
}

// A reply that fails the check goes to the general handler, which shows
// the offline error dialog; the page then gets no signal.
void JsObject::SLOT_readBinaryFromRemoteReplyReceived(QNetworkReply* reply)
{
    if (!takeFirstPass(reply))
        return;
    const ReplyFacts facts = ReplyFacts::of(*reply);
    if (_replyDialogText != QLatin1String("false") && !passesReplyCheck(facts)) {
        SLOT_replyReceived(reply);
        return;
    }
    QByteArray body = readBody(reply);
    logReply(facts, body);
    _replyDialogText = QStringLiteral("true");
    const QString status = QString::number(facts.httpStatus);
    // A body that did not arrive whole is never handed on, nor kept for a
    // write to the device.
    if (!arrivedWhole(facts, body, QStringLiteral("Binary read"))) {
        emit SIGNAL_fail(QString(), status, QString());
    } else {
        QString data;
        if (_useLocalBuffer)
            _localBuffer = body;
        else
            data = pageText(body, reply->rawHeader("Content-Type").startsWith("application/x-"));
        if (pageAcceptsReply(facts.httpStatus))
            emit SIGNAL_fileRead(data, status, QString());
        else
            emit SIGNAL_fail(QString(), status, QString());
    }
    releaseReply(reply, "SLOT_readBinaryFromRemoteReplyReceived");
}

void JsObject::SLOT_writeBinaryToRemoteReplyReceived(QNetworkReply* reply)
{
    if (!takeFirstPass(reply))
        return;
    const ReplyFacts facts = ReplyFacts::of(*reply);
    if (!passesReplyCheck(facts)) {
        SLOT_replyReceived(reply);
        return;
    }
    QByteArray body = readBody(reply);
    logReply(facts, body);
    const QString status = QString::number(facts.httpStatus);
    if (!arrivedWhole(facts, body, QStringLiteral("Binary write"))) {
        emit SIGNAL_fail(QString(), status, QString());
    } else {
        const QString data = pageText(body, reply->rawHeader("Content-Type") == "application/x-protobuf");
        SLOT_saveVariable(QStringLiteral("Location"), pageText(reply->rawHeader("Location"), false));
        if (pageAcceptsReply(facts.httpStatus))
            emit SIGNAL_fileWritten(data, status, QString());
        else
            emit SIGNAL_fail(QString(), status, QString());
    }
    releaseReply(reply, "SLOT_writeBinaryToRemoteReplyReceived");
}
