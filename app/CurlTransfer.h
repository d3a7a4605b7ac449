#pragma once
#include <QByteArray>
#include <QList>
#include <curl/curl.h>
#include <functional>

// One request as libcurl runs it: the request (method, address, header
// lines, body, proxy) set on an easy handle of its own, and the response's
// head and body as they arrive. The body waits here until it is read
// (readBody), up to a read limit: past it curl is paused, and it goes on
// once the reader has taken some (resume). A body that goes past the
// ceiling ends the transfer at once.
//
// The end of a body is curl's to prove: the length met, or the last chunk
// of a chunked body; a chunked body cut anywhere before its last chunk, by
// a close or a reset, ends with an error (CURLE_PARTIAL_FILE,
// CURLE_RECV_ERROR). The body is taken as it was sent: no content coding
// is asked for nor decoded here.
//
// Only http and https are spoken. TLS: curl's certificate verification,
// never switched off, against the request's trusted certificates alone, or,
// when it names none, the system's. Proxy
// credentials go only in answer to the proxy's challenge, in the scheme it
// asks for. The handle leaves a name look-up that is still running behind
// when it is removed (CURLOPT_QUICK_EXIT), so that no removal waits for one.
//
// Threads: made, run (CurlTransferEngine) and read on the GUI thread.
class CurlTransfer {
public:
    struct Request {
        QByteArray method;  // GET, HEAD, PUT, POST or another verb
        QByteArray url;
        QList<QByteArray> headerLines;
        QByteArray body;   // sent with a PUT or a POST
        QByteArray proxy;  // "" means no proxy, not curl's environment; NO_PROXY is not read either
        QByteArray proxyUser;
        QByteArray proxyPassword;
        qint64 maxBodyBytes = -1;  // the most of the response's body taken; -1: no limit
        QByteArray trustedCertificates;  // PEM, trusted alone; empty: the system's
    };

    explicit CurlTransfer(Request request);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* handle() const { return _easy; }
    const Request& request() const { return _request; }

    // Called by the engine once the transfer ended, with curl's result.
    std::function<void(CURLcode)> onFinished;
    // Called by the engine, never from inside curl, after the final
    // response's head ended or more of its body came (takeNews()).
    std::function<void()> onNews;

    // The header lines of the last response, its status line first.
    const QList<QByteArray>& responseHeaderLines() const { return _responseHeaderLines; }
    long status() const;
    // Whether the last response's head reached its blank line: libcurl
    // takes a connection closed inside the head as a success.
    bool headerEnded() const { return _headerEnded; }
    // Whether the head that ended is the answer, not one that curl answers
    // itself (a proxy's demand for the credentials it has).
    bool isHeadFinal() const { return _headFinal; }
    // Whether the response's body went past maxBodyBytes: the transfer then
    // ended at once (CURLE_WRITE_ERROR) and keeps no body.
    bool isPastCeiling() const { return _pastCeiling; }

    qint64 receivedBodyBytes() const { return _received; }
    qint64 unreadBodyBytes() const { return _unreadBytes; }
    qint64 readBody(char* data, qint64 maxSize);
    // The most of the body kept unread before curl is paused; 0: no limit.
    void setReadLimit(qint64 bytes) { _readLimit = bytes; }
    // Whether curl was paused and the reader has since made room.
    bool canResume() const { return _paused && !isReadLimitReached(); }
    // Lets curl go on (the engine's, while the transfer runs).
    void resume();
    // Whether the head or body moved since the last call.
    bool takeNews();

private:
    static size_t collectBody(char* data, size_t size, size_t count, void* transfer);
    static size_t collectHeader(char* data, size_t size, size_t count, void* transfer);
    void setOptions();
    void setTrustedCertificates();
    void setMethod();
    void endHead();
    bool isReadLimitReached() const { return _readLimit > 0 && unreadBodyBytes() >= _readLimit; }

    Request _request;
    CURL* _easy;
    curl_slist* _headers = nullptr;
    QList<QByteArray> _responseHeaderLines;
    long _lastStatus = 0;
    bool _headerEnded = false;
    bool _headFinal = false;
    bool _pastCeiling = false;
    QList<QByteArray> _unread;  // as curl handed it over, so that no piece is copied twice
    qint64 _unreadBytes = 0;
    int _readOffset = 0;  // in the first piece
    qint64 _received = 0;
    qint64 _readLimit = 0;
    bool _paused = false;
    bool _news = false;
};
