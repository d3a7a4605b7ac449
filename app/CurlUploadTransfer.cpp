#include "CurlUploadTransfer.h"

#include "BodyCeiling.h"

CurlUploadTransfer::CurlUploadTransfer(Request request) : _request(std::move(request)), _easy(curl_easy_init())
{
    for (const QByteArray& line : _request.headerLines)
        _headers = curl_slist_append(_headers, line.constData());
    setOptions();
}

CurlUploadTransfer::~CurlUploadTransfer()
{
    curl_easy_cleanup(_easy);
    curl_slist_free_all(_headers);
}

long CurlUploadTransfer::status() const
{
    long status = 0;
    curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

void CurlUploadTransfer::setOptions()
{
    curl_easy_setopt(_easy, CURLOPT_URL, _request.url.constData());
    curl_easy_setopt(_easy, CURLOPT_CUSTOMREQUEST, _request.method.constData());
    curl_easy_setopt(_easy, CURLOPT_POSTFIELDS, _request.body.constData());
    curl_easy_setopt(_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(_request.body.size()));
    curl_easy_setopt(_easy, CURLOPT_HTTPHEADER, _headers);
    curl_easy_setopt(_easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(_easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    curl_easy_setopt(_easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(_easy, CURLOPT_PROXY, _request.proxy.constData());
    // The proxy was chosen for this address already: curl's own reading of
    // NO_PROXY would send it another way than Qt's path.
    curl_easy_setopt(_easy, CURLOPT_NOPROXY, "");
    if (!_request.proxyUser.isEmpty()) {
        curl_easy_setopt(_easy, CURLOPT_PROXYUSERNAME, _request.proxyUser.constData());
        curl_easy_setopt(_easy, CURLOPT_PROXYPASSWORD, _request.proxyPassword.constData());
        // More than one scheme allowed: curl sends no credentials until the
        // proxy's 407 names the scheme it wants, as Qt's channel does.
        curl_easy_setopt(_easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
    curl_easy_setopt(_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(_easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(_easy, CURLOPT_WRITEFUNCTION, &CurlUploadTransfer::collectBody);
    curl_easy_setopt(_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(_easy, CURLOPT_HEADERFUNCTION, &CurlUploadTransfer::collectHeader);
    curl_easy_setopt(_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(_easy, CURLOPT_PRIVATE, this);
}

// Past the ceiling the body is dropped and curl told to stop: a callback
// that takes fewer bytes than it was given ends the transfer.
size_t CurlUploadTransfer::collectBody(char* data, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<CurlUploadTransfer*>(transfer);
    const qint64 bytes = qint64(size * count);
    const qint64 ceiling = t->_request.maxBodyBytes;
    if (t->_pastCeiling || BodyCeiling::isPassed(ceiling, t->_responseBody.size() + bytes)) {
        t->_pastCeiling = true;
        t->_responseBody.clear();
        return 0;
    }
    t->_responseBody.append(data, int(bytes));
    return size * count;
}

// Keeps the header lines and the body of the last response (a proxy's CONNECT answer
// and an interim 1xx come first) and notes the blank line that ends it.
size_t CurlUploadTransfer::collectHeader(char* data, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<CurlUploadTransfer*>(transfer);
    const QByteArray line = QByteArray(data, int(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        t->_responseHeaderLines.clear();
        t->_responseBody.clear();
        t->_headerEnded = false;
    }
    if (line.isEmpty())
        t->_headerEnded = true;
    else
        t->_responseHeaderLines.append(line);
    return size * count;
}
