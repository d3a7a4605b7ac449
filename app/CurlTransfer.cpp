#include "CurlTransfer.h"

#include <cstring>

#include "BodyCeiling.h"

namespace {

const long kFirstFinalStatus = 200;
const long kProxyAuthenticationRequired = 407;

// The status of a status line ("HTTP/1.1 200 OK"); 0 when it has none.
long statusOf(const QByteArray& statusLine)
{
    const int space = statusLine.indexOf(' ');
    return space < 0 ? 0 : statusLine.mid(space + 1, 3).toLong();
}

}  // namespace

CurlTransfer::CurlTransfer(Request request) : _request(std::move(request)), _easy(curl_easy_init())
{
    for (const QByteArray& line : _request.headerLines)
        _headers = curl_slist_append(_headers, line.constData());
    setOptions();
}

CurlTransfer::~CurlTransfer()
{
    curl_easy_cleanup(_easy);
    curl_slist_free_all(_headers);
}

long CurlTransfer::status() const
{
    long status = 0;
    curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

void CurlTransfer::setOptions()
{
    // Nothing but the web: not as the address, nor as a redirection's
    // target, though curl follows none itself (the reply follows each hop
    // through the network layer's rules).
    curl_easy_setopt(_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(_easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(_easy, CURLOPT_URL, _request.url.constData());
    setMethod();
    curl_easy_setopt(_easy, CURLOPT_HTTPHEADER, _headers);
    curl_easy_setopt(_easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(_easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    curl_easy_setopt(_easy, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(_easy, CURLOPT_PROXY, _request.proxy.constData());
    // The proxy was chosen for this address already: curl's own reading of
    // NO_PROXY would send it another way than the pages' requests go.
    curl_easy_setopt(_easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(_easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!_request.proxyUser.isEmpty()) {
        curl_easy_setopt(_easy, CURLOPT_PROXYUSERNAME, _request.proxyUser.constData());
        curl_easy_setopt(_easy, CURLOPT_PROXYPASSWORD, _request.proxyPassword.constData());
        // More than one scheme allowed: curl sends no credentials until the
        // proxy's 407 names the scheme it wants, as Qt's channel does.
        curl_easy_setopt(_easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
    setTrustedCertificates();
    curl_easy_setopt(_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(_easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(_easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::collectBody);
    curl_easy_setopt(_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(_easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::collectHeader);
    curl_easy_setopt(_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(_easy, CURLOPT_PRIVATE, this);
}

// The certificates named for the request are the only ones trusted. Given
// a list in memory, curl still looks in its default folder of the system's
// certificates (set when it was built): that folder is switched off, and
// its default file with it, whose place the list takes.
void CurlTransfer::setTrustedCertificates()
{
    if (_request.trustedCertificates.isEmpty())
        return;
    curl_blob certificates{_request.trustedCertificates.data(), size_t(_request.trustedCertificates.size()),
                           CURL_BLOB_NOCOPY};
    curl_easy_setopt(_easy, CURLOPT_CAINFO_BLOB, &certificates);
    curl_easy_setopt(_easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(_easy, CURLOPT_CAINFO, nullptr);
}

void CurlTransfer::setMethod()
{
    const QByteArray& method = _request.method;
    if (method == "GET") {
        curl_easy_setopt(_easy, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (method == "HEAD") {
        curl_easy_setopt(_easy, CURLOPT_NOBODY, 1L);
        return;
    }
    curl_easy_setopt(_easy, CURLOPT_CUSTOMREQUEST, method.constData());
    if (method == "PUT" || method == "POST") {
        curl_easy_setopt(_easy, CURLOPT_POSTFIELDS, _request.body.constData());
        curl_easy_setopt(_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(_request.body.size()));
    }
}

qint64 CurlTransfer::readBody(char* data, qint64 maxSize)
{
    qint64 count = 0;
    while (count < maxSize && !_unread.isEmpty()) {
        const QByteArray& piece = _unread.first();
        const int taken = int(qMin<qint64>(maxSize - count, piece.size() - _readOffset));
        memcpy(data + count, piece.constData() + _readOffset, size_t(taken));
        count += taken;
        _readOffset += taken;
        if (_readOffset == piece.size()) {
            _unread.removeFirst();
            _readOffset = 0;
        }
    }
    _unreadBytes -= count;
    return count;
}

// Curl hands the data it held back over at once, from inside this call.
void CurlTransfer::resume()
{
    if (!_paused)
        return;
    _paused = false;
    curl_easy_pause(_easy, CURLPAUSE_CONT);
}

bool CurlTransfer::takeNews()
{
    const bool news = _news;
    _news = false;
    return news;
}

// Past the ceiling the body is dropped and curl told to stop: a callback
// that takes fewer bytes than it was given ends the transfer. With the read
// limit reached, curl keeps the data and waits (CURL_WRITEFUNC_PAUSE).
size_t CurlTransfer::collectBody(char* data, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<CurlTransfer*>(transfer);
    const qint64 bytes = qint64(size * count);
    if (t->_pastCeiling || BodyCeiling::isPassed(t->_request.maxBodyBytes, t->_received + bytes)) {
        t->_pastCeiling = true;
        t->_unread.clear();
        t->_unreadBytes = 0;
        t->_readOffset = 0;
        return 0;
    }
    if (t->isReadLimitReached()) {
        t->_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    // Only the answer's body reaches here: curl drops a body it answers itself.
    t->_headFinal = t->_headerEnded;
    t->_unread.append(QByteArray(data, int(bytes)));
    t->_unreadBytes += bytes;
    t->_received += bytes;
    t->_news = true;
    return size * count;
}

// Keeps the header lines of the last response (an interim 1xx and a
// proxy's demand for credentials come first) and notes the blank line that
// ends its head. A chunked body's trailers come here too, after the body.
size_t CurlTransfer::collectHeader(char* data, size_t size, size_t count, void* transfer)
{
    auto* t = static_cast<CurlTransfer*>(transfer);
    const QByteArray line = QByteArray(data, int(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        t->_responseHeaderLines.clear();
        t->_lastStatus = statusOf(line);
        t->_headerEnded = false;
        t->_headFinal = false;
    }
    if (line.isEmpty())
        t->endHead();
    else
        t->_responseHeaderLines.append(line);
    return size * count;
}

// A proxy's 407 is answered by curl itself when it has credentials: the
// head after it is the answer (or the 407's body, when curl gives up).
void CurlTransfer::endHead()
{
    if (_lastStatus < kFirstFinalStatus || _headFinal)
        return;
    _headerEnded = true;
    _headFinal = !(_lastStatus == kProxyAuthenticationRequired && !_request.proxyUser.isEmpty());
    _news = _news || _headFinal;
}
