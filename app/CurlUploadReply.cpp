#include "CurlUploadReply.h"

#include <QHash>
#include <QMetaObject>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxyFactory>
#include <atomic>
#include <curl/curl.h>

#include "CurlShare.h"

// What one transfer thread reads and writes. The GUI thread fills the
// request half before the thread starts and reads the response half after
// the thread has posted its outcome (or has been joined).
struct CurlUploadTransfer {
    QByteArray method;
    QByteArray url;
    QList<QByteArray> headerLines;
    QByteArray body;
    QByteArray proxy;  // "" means no proxy, not curl's environment
    QByteArray proxyUser;
    QByteArray proxyPassword;
    std::shared_ptr<CurlShare> share;
    CURLM* multi = nullptr;
    std::atomic<bool> aborted{false};

    QList<QByteArray> responseHeaderLines;
    QByteArray responseBody;
    CURLcode result = CURLE_OK;
    long status = 0;
};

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

size_t collectBody(char* data, size_t size, size_t count, void* transfer)
{
    static_cast<CurlUploadTransfer*>(transfer)->responseBody.append(data, int(size * count));
    return size * count;
}

// Keeps the header lines of the last response (a proxy's CONNECT answer
// comes first).
size_t collectHeader(char* data, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<CurlUploadTransfer*>(transfer);
    const QByteArray line = QByteArray(data, int(size * count)).trimmed();
    if (line.startsWith("HTTP/"))
        t->responseHeaderLines.clear();
    if (!line.isEmpty())
        t->responseHeaderLines.append(line);
    return size * count;
}

int stopWhenAborted(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<CurlUploadTransfer*>(transfer)->aborted ? 1 : 0;
}

void setRequestOptions(CURL* easy, CurlUploadTransfer& t, curl_slist* headers)
{
    curl_easy_setopt(easy, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.constData());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.body.constData());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXY, t.proxy.constData());
    if (!t.proxyUser.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, t.proxyUser.constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, t.proxyPassword.constData());
    }
    curl_easy_setopt(easy, CURLOPT_SHARE, t.share->handle());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &collectHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &stopWhenAborted);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
}

// The transfer thread: runs the request on the transfer's multi handle,
// which abort() wakes.
void runTransfer(CurlUploadTransfer& t)
{
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const QByteArray& line : t.headerLines)
        headers = curl_slist_append(headers, line.constData());
    setRequestOptions(easy, t, headers);
    curl_multi_add_handle(t.multi, easy);
    int running = 1;
    while (running && !t.aborted) {
        if (curl_multi_perform(t.multi, &running) != CURLM_OK)
            break;
        if (running)
            curl_multi_poll(t.multi, nullptr, 0, 1000, nullptr);
    }
    int queued = 0;
    t.result = t.aborted ? CURLE_ABORTED_BY_CALLBACK : CURLE_GOT_NOTHING;
    while (CURLMsg* message = curl_multi_info_read(t.multi, &queued))
        if (message->msg == CURLMSG_DONE)
            t.result = message->data.result;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &t.status);
    curl_multi_remove_handle(t.multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
}

QNetworkProxy proxyFor(const QNetworkProxy& managerProxy, const QUrl& url)
{
    if (managerProxy.type() != QNetworkProxy::DefaultProxy)
        return managerProxy;
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
}

void setProxy(CurlUploadTransfer& t, const QNetworkProxy& proxy)
{
    if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy)
        return;
    const QByteArray scheme = proxy.type() == QNetworkProxy::HttpProxy ? "http://" : "socks5h://";
    t.proxy = scheme + proxy.hostName().toUtf8() + ':' + QByteArray::number(proxy.port());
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

}  // namespace

CurlUploadReply::CurlUploadReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                                 QByteArray body, const QNetworkProxy& proxy, QNetworkCookieJar* jar,
                                 std::shared_ptr<CurlShare> share, QObject* parent)
    : QNetworkReply(parent), _transfer(std::make_shared<CurlUploadTransfer>()), _jar(jar)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    QIODevice::open(QIODevice::ReadOnly);
    CurlUploadTransfer& t = *_transfer;
    t.method = operation == QNetworkAccessManager::PutOperation ? "PUT" : "POST";
    t.url = request.url().toEncoded();
    t.headerLines = headerLines(request, jar);
    t.body = std::move(body);
    t.share = std::move(share);
    setProxy(t, proxyFor(proxy, request.url()));
    t.multi = curl_multi_init();
    _thread = std::thread([this, transfer = _transfer] {
        runTransfer(*transfer);
        QMetaObject::invokeMethod(this, [this] { finishTransfer(); }, Qt::QueuedConnection);
    });
}

CurlUploadReply::~CurlUploadReply()
{
    stopThread();
    curl_multi_cleanup(_transfer->multi);
}

void CurlUploadReply::stopThread()
{
    _transfer->aborted = true;
    curl_multi_wakeup(_transfer->multi);
    if (_thread.joinable())
        _thread.join();
}

void CurlUploadReply::abort()
{
    if (isFinished())
        return;
    stopThread();
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
    close();
}

void CurlUploadReply::finishTransfer()
{
    if (isFinished())
        return;
    if (_thread.joinable())
        _thread.join();
    const CurlUploadTransfer& t = *_transfer;
    // A reply cut short after its head keeps its status and headers, as
    // Qt's does; the transport's error is the one that counts.
    if (t.status > 0)
        applyResponse();
    if (t.result != CURLE_OK)
        setError(errorOfResult(t.result), QString::fromUtf8(curl_easy_strerror(t.result)));
    setFinished(true);
    if (error() != NoError)
        emit errorOccurred(error());
    emit finished();
}

void CurlUploadReply::applyResponse()
{
    const CurlUploadTransfer& t = *_transfer;
    for (int i = 1; i < t.responseHeaderLines.size(); ++i) {
        const QByteArray& line = t.responseHeaderLines.at(i);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        setRawHeader(name, hasRawHeader(name) ? rawHeader(name) + ", " + value : value);
        if (_jar && name.compare("Set-Cookie", Qt::CaseInsensitive) == 0)
            _jar->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
    }
    const QByteArray statusLine = t.responseHeaderLines.value(0);
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, int(t.status));
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute,
                 QString::fromUtf8(statusLine).section(QLatin1Char(' '), 2));
    if (t.status >= 300 && t.status < 400 && hasRawHeader("Location"))
        setAttribute(QNetworkRequest::RedirectionTargetAttribute,
                     QUrl::fromEncoded(rawHeader("Location")));
    _body = t.responseBody;
    const QNetworkReply::NetworkError statusError = errorOfStatus(t.status);
    if (statusError != NoError)
        setError(statusError, QString::fromUtf8(statusLine));
}

qint64 CurlUploadReply::bytesAvailable() const
{
    return QNetworkReply::bytesAvailable() + _body.size() - _readOffset;
}

qint64 CurlUploadReply::readData(char* data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, qint64(_body.size()) - _readOffset);
    if (count <= 0)
        return isFinished() ? -1 : 0;
    memcpy(data, _body.constData() + _readOffset, size_t(count));
    _readOffset += count;
    return count;
}
