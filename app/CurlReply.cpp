#include "CurlReply.h"

#include <QHash>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "BodyCeiling.h"
#include "CurlTransferEngine.h"
#include "CurlTransfer.h"
#include "ReplyFacts.h"

namespace {

// The network error Qt's HTTP reply gives for a status.
QNetworkReply::NetworkError errorOfStatus(long status)
{
    static const QHash<long, QNetworkReply::NetworkError> errors = {
        {400, QNetworkReply::ProtocolInvalidOperationError},
        {401, QNetworkReply::AuthenticationRequiredError},
        {403, QNetworkReply::ContentAccessDenied},
        {404, QNetworkReply::ContentNotFoundError},
        {405, QNetworkReply::ContentOperationNotPermittedError},
        {407, QNetworkReply::ProxyAuthenticationRequiredError},
        {409, QNetworkReply::ContentConflictError},
        {410, QNetworkReply::ContentGoneError},
        {418, QNetworkReply::ProtocolInvalidOperationError},
        {500, QNetworkReply::InternalServerError},
        {501, QNetworkReply::OperationNotImplementedError},
        {503, QNetworkReply::ServiceUnavailableError},
    };
    if (status < 400)
        return QNetworkReply::NoError;
    return errors.value(status, status < 500 ? QNetworkReply::UnknownContentError : QNetworkReply::UnknownServerError);
}

// The network error Qt gives for the same transport failure.
QNetworkReply::NetworkError errorOfResult(CURLcode result)
{
    static const QHash<int, QNetworkReply::NetworkError> errors = {
        {CURLE_COULDNT_RESOLVE_HOST, QNetworkReply::HostNotFoundError},
        {CURLE_COULDNT_CONNECT, QNetworkReply::ConnectionRefusedError},
        {CURLE_OPERATION_TIMEDOUT, QNetworkReply::TimeoutError},
        {CURLE_COULDNT_RESOLVE_PROXY, QNetworkReply::ProxyNotFoundError},
        {CURLE_SSL_CONNECT_ERROR, QNetworkReply::SslHandshakeFailedError},
        {CURLE_PEER_FAILED_VERIFICATION, QNetworkReply::SslHandshakeFailedError},
        {CURLE_SSL_CACERT_BADFILE, QNetworkReply::SslHandshakeFailedError},
        {CURLE_SSL_CERTPROBLEM, QNetworkReply::SslHandshakeFailedError},
        {CURLE_GOT_NOTHING, QNetworkReply::RemoteHostClosedError},
        {CURLE_SEND_ERROR, QNetworkReply::RemoteHostClosedError},
        {CURLE_RECV_ERROR, QNetworkReply::RemoteHostClosedError},
        {CURLE_PARTIAL_FILE, QNetworkReply::RemoteHostClosedError},
        {CURLE_UNSUPPORTED_PROTOCOL, QNetworkReply::ProtocolUnknownError},
        {CURLE_URL_MALFORMAT, QNetworkReply::ProtocolUnknownError},
        {CURLE_WEIRD_SERVER_REPLY, QNetworkReply::ProtocolFailure},
    };
    return errors.value(result, QNetworkReply::UnknownNetworkError);
}

// An IPv6 host in brackets, as in an address.
void setProxy(CurlTransfer::Request& t, const QNetworkProxy& proxy)
{
    if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy)
        return;
    const QByteArray scheme = proxy.type() == QNetworkProxy::HttpProxy ? "http://" : "socks5h://";
    const QByteArray host = proxy.hostName().toUtf8();
    t.proxy = scheme + (host.contains(':') ? '[' + host + ']' : host) + ':' + QByteArray::number(proxy.port());
    t.proxyUser = proxy.user().toUtf8();
    t.proxyPassword = proxy.password().toUtf8();
}

QList<QByteArray> headerLines(const QNetworkRequest& request, QNetworkCookieJar* jar)
{
    QList<QByteArray> lines;
    for (const QByteArray& name : request.rawHeaderList())
        if (!request.rawHeader(name).isEmpty())
            lines.append(name + ": " + request.rawHeader(name));
    if (!request.hasRawHeader("Content-Type"))
        lines.append("Content-Type:");
    if (jar && !request.hasRawHeader("Cookie")) {
        QList<QByteArray> pairs;
        for (const QNetworkCookie& cookie : jar->cookiesForUrl(request.url()))
            pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        if (!pairs.isEmpty())
            lines.append("Cookie: " + pairs.join("; "));
    }
    lines.append("Expect:");  // the body follows the header at once
    return lines;
}

QByteArray methodOf(QNetworkAccessManager::Operation operation, const QNetworkRequest& request)
{
    switch (operation) {
    case QNetworkAccessManager::GetOperation:
        return "GET";
    case QNetworkAccessManager::HeadOperation:
        return "HEAD";
    case QNetworkAccessManager::PutOperation:
        return "PUT";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    case QNetworkAccessManager::DeleteOperation:
        return "DELETE";
    default:
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    }
}

// The certificates Qt's channel would trust for the request: those its TLS
// configuration names, or else (none named) the system's.
QByteArray trustedCertificates(const QNetworkRequest& request)
{
    QByteArray pem;
    for (const QSslCertificate& certificate : request.sslConfiguration().caCertificates())
        pem += certificate.toPem();
    return pem;
}

}  // namespace

// As Qt's replies: at most one progress report in this time while the body
// comes, the first once this time has passed since the head; one more at
// the end, whose total is what came when no length was announced.
const qint64 CurlReply::kProgressIntervalMs = 100;

CurlReply::CurlReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QByteArray body,
                     const QNetworkProxy& proxy, QNetworkCookieJar* jar, CurlTransferEngine* engine,
                     QObject* parent)
    : QNetworkReply(parent), _engine(engine), _jar(jar)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    QIODevice::open(QIODevice::ReadOnly);
    CurlTransfer::Request sent;
    sent.method = methodOf(operation, request);
    sent.url = request.url().toEncoded();
    sent.headerLines = headerLines(request, jar);
    sent.body = std::move(body);
    sent.maxBodyBytes = BodyCeiling::of(request);
    sent.trustedCertificates = trustedCertificates(request);
    setProxy(sent, proxy);
    _transfer = std::make_unique<CurlTransfer>(std::move(sent));
    QPointer<CurlReply> self(this);
    _transfer->onNews = [self] {
        if (self)
            self->takeNews();
    };
    _transfer->onFinished = [self](CURLcode result) {
        if (self)
            self->finishTransfer(result);
    };
    _engine->start(*_transfer);
}

CurlReply::~CurlReply()
{
    stopTransfer();
}

void CurlReply::stopTransfer()
{
    if (_engine)
        _engine->cancel(*_transfer);
}

// Returns at once, also while the transfer waits on a name look-up; an
// outcome that the engine had already posted is dropped.
void CurlReply::abort()
{
    if (isFinished())
        return;
    stopTransfer();
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
    close();
}

// A receiver may abort the reply at each signal.
void CurlReply::takeNews()
{
    if (isFinished())
        return;
    QPointer<CurlReply> self(this);
    if (!_responseApplied && _transfer->isHeadFinal()) {
        applyResponse();
        _progressChoke.start();
        emit metaDataChanged();
        if (!self || isFinished())
            return;
    }
    const qint64 received = _transfer->receivedBodyBytes();
    if (received == _reportedBytes)
        return;
    _reportedBytes = received;
    // readyRead first, as Qt's replies do: a progress report may process events.
    emit readyRead();
    if (!self || isFinished() || _progressChoke.elapsed() < kProgressIntervalMs)
        return;
    _progressChoke.restart();
    emit downloadProgress(received, announcedLength());
}

void CurlReply::finishTransfer(CURLcode result)
{
    if (isFinished())
        return;
    QPointer<CurlReply> self(this);
    takeNews();
    if (!self || isFinished())
        return;
    // A reply cut short after its head keeps its status and headers, as
    // Qt's does; the transport's error is the one that counts. A head that
    // never ended is no reply at all.
    if (result == CURLE_OK && !_transfer->headerEnded())
        setError(RemoteHostClosedError, QStringLiteral("Connection closed"));
    else if (_transfer->status() > 0)
        applyResponse();
    if (result != CURLE_OK)
        setError(errorOfResult(result), QString::fromUtf8(curl_easy_strerror(result)));
    if (_transfer->isPastCeiling()) {
        BodyCeiling::writeExceeded(url(), _transfer->request().maxBodyBytes);
        setError(UnknownContentError, QStringLiteral("The reply's body is too large"));
    }
    // curl fails a chunked body cut before its last chunk (CURLE_PARTIAL_FILE, CURLE_RECV_ERROR).
    if (error() == NoError && isChunked())
        setAttribute(ReplyFacts::kLastChunkAttribute, true);
    setFinished(true);
    const qint64 received = _transfer->receivedBodyBytes();
    const qint64 length = announcedLength();
    emit downloadProgress(received, length < 0 ? received : length);
    if (!self)
        return;
    if (error() != NoError)
        emit errorOccurred(error());
    emit finished();
}

// The final head, once: its headers (a chunked body's length left out),
// status, reason and redirection target; the cookies it sets go to the jar.
void CurlReply::applyResponse()
{
    if (_responseApplied)
        return;
    _responseApplied = true;
    const QList<QByteArray>& lines = _transfer->responseHeaderLines();
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        setRawHeader(name, hasRawHeader(name) ? rawHeader(name) + ", " + value : value);
        if (_jar && name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            _jar->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
    }
    if (isChunked())
        setRawHeader("Content-Length", QByteArray());
    const QByteArray statusLine = lines.value(0);
    const long status = _transfer->status();
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, int(status));
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                 QString::fromUtf8(statusLine).section(QLatin1Char(' '), 2));
    if (status >= 300 && status < 400 && hasRawHeader("Location"))
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(rawHeader("Location")));
    const QNetworkReply::NetworkError statusError = errorOfStatus(status);
    if (statusError != NoError)
        setError(statusError, QString::fromUtf8(statusLine));
}

bool CurlReply::isChunked() const
{
    return rawHeader("Transfer-Encoding").toLower().contains("chunked");
}

qint64 CurlReply::announcedLength() const
{
    const QVariant length = header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

void CurlReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    _transfer->setReadLimit(size);
    if (_transfer->canResume() && _engine)
        _engine->resume(*_transfer);
}

qint64 CurlReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + _transfer->unreadBodyBytes();
}

qint64 CurlReply::readData(char* data, qint64 maxSize)
{
    const qint64 count = _transfer->readBody(data, maxSize);
    if (_transfer->canResume() && _engine)
        _engine->resume(*_transfer);
    if (count <= 0)
        return isFinished() ? -1 : 0;
    return count;
}
