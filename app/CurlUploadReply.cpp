/*
 * Builds a libcurl upload from a Qt PUT or POST request and presents its outcome as a
 * QNetworkReply. The constructor turns the request's raw headers, the jar's cookies, the proxy and
 * a body ceiling into a CurlUploadTransfer::Request, starts the transfer on the engine and waits
 * for its onFinished callback. finishTransfer then copies status, headers and body in through
 * applyResponse, turns curl's result and the status into Qt's errors, and emits finished().
 * readData serves the kept body from _body, with _readOffset marking how much has been read.
 * abort() and the destructor both cancel through stopTransfer, and the isFinished() checks keep
 * finished() to a single emission.
 */
#include "CurlUploadReply.h"

#include <QHash>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include "BodyCeiling.h"
#include "CurlUploadEngine.h"
#include "CurlUploadTransfer.h"
#include "ReplyFacts.h"

namespace {

// The network error Qt's HTTP reply gives for a status.
QNetworkReply::NetworkError errorOfStatus(long status)
{
    // Statuses below 400 are no error, and the listed ones map directly. Any other status below
    // 500 gives UnknownContentError, and any other from 500 up gives UnknownServerError. For
    // example, 402 is not listed and is below 500, so it gives UnknownContentError; 502 gives
    // UnknownServerError.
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
    // Every TLS failure listed collapses to SslHandshakeFailedError, and the send, receive,
    // empty-reply and partial-file failures all read as the remote host closing. Any code not
    // listed gives UnknownNetworkError.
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
void setProxy(CurlUploadTransfer::Request& t, const QNetworkProxy& proxy)
{
    // Only HTTP and SOCKS5 proxies are set. Any other type, NoProxy included, leaves Request.proxy
    // empty, and the transfer goes direct.
    if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy)
        return;
    // With socks5h the proxy resolves the host name, not curl.
    const QByteArray scheme = proxy.type() == QNetworkProxy::HttpProxy ? "http://" : "socks5h://";
    const QByteArray host = proxy.hostName().toUtf8();
    t.proxy = scheme + (host.contains(':') ? '[' + host + ']' : host) + ':' + QByteArray::number(proxy.port());
    t.proxyUser = proxy.user().toUtf8();
    t.proxyPassword = proxy.password().toUtf8();
}

// Builds curl's header list: the request's own headers, cookies from the jar, and lines with an
// empty value that stop curl from sending a header of its own.
QList<QByteArray> headerLines(const QNetworkRequest& request, QNetworkCookieJar* jar)
{
    QList<QByteArray> lines;
    // A header set to an empty value is left out, so it is not sent at all.
    for (const QByteArray& name : request.rawHeaderList())
        if (!request.rawHeader(name).isEmpty())
            lines.append(name + ": " + request.rawHeader(name));
    // A header line with nothing after the colon removes curl's own header. Without it, curl would
    // add the form Content-Type that CURLOPT_POSTFIELDS brings.
    if (!request.hasRawHeader("Content-Type"))
        lines.append("Content-Type:");
    // The jar is asked only when the request sets no Cookie header of its own. Its cookies join as
    // name=value pairs separated by "; ".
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

}  // namespace

// The device is opened read-only before any data arrives, so reads go through readData. onFinished
// is set before start() hands the transfer to the engine.
CurlUploadReply::CurlUploadReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                                 QByteArray body, const QNetworkProxy& proxy, QNetworkCookieJar* jar,
                                 CurlUploadEngine* engine, QObject* parent)
    : QNetworkReply(parent), _engine(engine), _jar(jar)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    QIODevice::open(QIODevice::ReadOnly);
    CurlUploadTransfer::Request sent;
    sent.method = operation == QNetworkAccessManager::PutOperation ? "PUT" : "POST";
    sent.url = request.url().toEncoded();
    sent.headerLines = headerLines(request, jar);
    sent.body = std::move(body);
    sent.maxBodyBytes = BodyCeiling::of(request);
    setProxy(sent, proxy);
    _transfer = std::make_unique<CurlUploadTransfer>(std::move(sent));
    // The callback holds a QPointer, so an outcome that arrives after the reply is deleted finds
    // self null and does nothing.
    QPointer<CurlUploadReply> self(this);
    _transfer->onFinished = [self](CURLcode result) {
        if (self)
            self->finishTransfer(result);
    };
    _engine->start(*_transfer);
}

// Cancels while _transfer still exists; the unique_ptr frees it only after this body, so the
// engine is never left holding a deleted transfer.
CurlUploadReply::~CurlUploadReply()
{
    stopTransfer();
}

void CurlUploadReply::stopTransfer()
{
    // _engine is a QPointer: once the engine is deleted it reads null and the cancel is skipped,
    // since the engine has already taken the transfer out itself.
    if (_engine)
        _engine->cancel(*_transfer);
}

// Returns at once, also while the transfer waits on a name look-up; an
// outcome that the engine had already posted is dropped.
void CurlUploadReply::abort()
{
    // A reply already finished, by its transfer or by an earlier abort, is left as it is, so
    // finished() is not emitted twice.
    if (isFinished())
        return;
    stopTransfer();
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
    close();
}

// Errors are applied in order, and setError keeps the last one: first the missing-head or status
// error, then the transport error, then the ceiling error.
void CurlUploadReply::finishTransfer(CURLcode result)
{
    if (isFinished())
        return;
    // A reply cut short after its head keeps its status and headers, as
    // Qt's does; the transport's error is the one that counts. A head that
    // never ended is no reply at all.
    if (result == CURLE_OK && !_transfer->headerEnded())
        setError(RemoteHostClosedError, QStringLiteral("Connection closed"));
    else if (_transfer->status() > 0)
        applyResponse();
    // For example, a 404 whose body was cut off (CURLE_PARTIAL_FILE) ends as
    // RemoteHostClosedError, not ContentNotFoundError, while keeping its status and headers.
    if (result != CURLE_OK)
        setError(errorOfResult(result), QString::fromUtf8(curl_easy_strerror(result)));
    // A body past the ceiling ends the transfer with CURLE_WRITE_ERROR, which first maps to
    // UnknownNetworkError. This step overrides that with UnknownContentError and empties any body
    // kept.
    if (_transfer->isPastCeiling()) {
        BodyCeiling::writeExceeded(url(), _transfer->request().maxBodyBytes);
        _body.clear();
        setError(UnknownContentError, QStringLiteral("The reply's body is too large"));
    }
    // curl fails a chunked body cut before its last chunk (CURLE_PARTIAL_FILE).
    if (error() == NoError && rawHeader("Transfer-Encoding").toLower().contains("chunked"))
        setAttribute(ReplyFacts::kLastChunkAttribute, true);
    // Finished is set before the signals, so slots that check isFinished() or call abort() find
    // the reply done.
    setFinished(true);
    if (error() != NoError)
        emit errorOccurred(error());
    emit finished();
}

void CurlUploadReply::applyResponse()
{
    const QList<QByteArray>& lines = _transfer->responseHeaderLines();
    // Index 0 is the status line, so header lines start at 1. Lines with no colon, or with one at
    // the very start, are skipped.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // A repeated header joins its values with ", ": two Vary lines "a" and "b" give "a, b".
        // Each Set-Cookie value still goes to the jar on its own.
        setRawHeader(name, hasRawHeader(name) ? rawHeader(name) + ", " + value : value);
        if (_jar && name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            _jar->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
    }
    const QByteArray statusLine = lines.value(0);
    const long status = _transfer->status();
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, int(status));
    // The reason phrase is everything from the third space-separated field on: "HTTP/1.1 404 Not
    // Found" gives "Not Found".
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                 QString::fromUtf8(statusLine).section(QLatin1Char(' '), 2));
    // A redirection target is set only for a 3xx status that came with a Location header.
    if (status >= 300 && status < 400 && hasRawHeader("Location"))
        setAttribute(QNetworkRequest::RedirectionTargetAttribute,
                     QUrl::fromEncoded(rawHeader("Location")));
    // The body is copied only here, so a transfer with no status leaves _body empty.
    _body = _transfer->responseBody();
    const QNetworkReply::NetworkError statusError = errorOfStatus(status);
    if (statusError != NoError)
        setError(statusError, QString::fromUtf8(statusLine));
}

// Adds the unread rest of _body to whatever QIODevice's own buffer holds.
qint64 CurlUploadReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + _body.size() - _readOffset;
}

qint64 CurlUploadReply::readData(char* data, qint64 maxSize)
{
    // Example: with a 10-byte body, offset 6 and maxSize 100, the call copies 4 bytes. The next
    // call has count 0 and returns -1 (end of data) once finished, or 0 while the reply is still
    // running.
    const qint64 count = qMin(maxSize, qint64(_body.size()) - _readOffset);
    if (count <= 0)
        return isFinished() ? -1 : 0;
    memcpy(data, _body.constData() + _readOffset, size_t(count));
    _readOffset += count;
    return count;
}
