/*
 * Sets up one curl share handle that lets the easy handles joined to it share connections, name
 * look-ups and TLS sessions, guarding each kind of shared data with its own mutex.
 */
#include "CurlShare.h"

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    // call_once runs curl's global setup a single time, even when several shares are made,
    // possibly from several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlShare::CurlShare()
{
    initialiseCurlOnce();
    _handle = curl_share_init();
    curl_share_setopt(_handle, CURLSHOPT_LOCKFUNC, &CurlShare::lock);
    curl_share_setopt(_handle, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock);
    curl_share_setopt(_handle, CURLSHOPT_USERDATA, this);
    for (curl_lock_data shared : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
        curl_share_setopt(_handle, CURLSHOPT_SHARE, shared);
}

CurlShare::~CurlShare()
{
    curl_share_cleanup(_handle);
}

void CurlShare::lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
{
    // Shared and exclusive access both take the same mutex for that kind of data.
    static_cast<CurlShare*>(self)->_locks[data].lock();
}

void CurlShare::unlock(CURL*, curl_lock_data data, void* self)
{
    static_cast<CurlShare*>(self)->_locks[data].unlock();
}
