#pragma once
#include <QByteArray>
#include <QList>
#include <curl/curl.h>
#include <functional>

// One upload as libcurl runs it: the request (method, address, header
// lines, body, proxy) set on an easy handle of its own, and the response's
// header lines of the last response and its body as they arrive, up to a
// ceiling.
//
// TLS: curl's certificate verification, never switched off. Proxy
// credentials go only in answer to the proxy's challenge, in the scheme it
// asks for. The handle leaves a name look-up that is still running behind
// when it is removed (CURLOPT_QUICK_EXIT), so that no removal waits for one.
//
// Threads: made, run (CurlUploadEngine) and read on the GUI thread.
class CurlUploadTransfer {
public:
    struct Request {
        QByteArray method;
        QByteArray url;
        QList<QByteArray> headerLines;
        QByteArray body;
        QByteArray proxy;  // "" means no proxy, not curl's environment; NO_PROXY is not read either
        QByteArray proxyUser;
        QByteArray proxyPassword;
        qint64 maxBodyBytes = -1;  // the most of the response's body kept; -1: no limit
    };

    explicit CurlUploadTransfer(Request request);
    ~CurlUploadTransfer();
    CurlUploadTransfer(const CurlUploadTransfer&) = delete;
    CurlUploadTransfer& operator=(const CurlUploadTransfer&) = delete;

    CURL* handle() const { return _easy; }
    const Request& request() const { return _request; }

    // Called by the engine once the transfer ended, with curl's result.
    std::function<void(CURLcode)> onFinished;

    // The header lines of the last response, its status line first.
    const QList<QByteArray>& responseHeaderLines() const { return _responseHeaderLines; }
    const QByteArray& responseBody() const { return _responseBody; }
    long status() const;
    // Whether the last response's header reached its blank line: libcurl
    // takes a connection closed inside the header as a success.
    bool headerEnded() const { return _headerEnded; }
    // Whether the response's body went past maxBodyBytes: the transfer then
    // ended at once (CURLE_WRITE_ERROR) and keeps no body.
    bool isPastCeiling() const { return _pastCeiling; }

private:
    static size_t collectBody(char* data, size_t size, size_t count, void* transfer);
    static size_t collectHeader(char* data, size_t size, size_t count, void* transfer);
    void setOptions();

    Request _request;
    CURL* _easy;
    curl_slist* _headers = nullptr;
    QList<QByteArray> _responseHeaderLines;
    QByteArray _responseBody;
    bool _headerEnded = false;
    bool _pastCeiling = false;
};
