#pragma once
#include <curl/curl.h>
#include <mutex>

// The connections, name look-ups and TLS sessions that the curl transfers
// of one network manager share, so that successive uploads reuse one
// keep-alive connection. Any thread; the share's own locks guard it.
class CurlShare {
public:
    CurlShare();
    ~CurlShare();
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;

    CURLSH* handle() const { return _handle; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    CURLSH* _handle;
    std::mutex _locks[CURL_LOCK_DATA_LAST];
};
