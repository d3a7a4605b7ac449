/*
 * Decides whether a URL shares scheme, host and port with one of three configured service
 * addresses, read from the settings at each call, and formats an origin for log lines.
 */
#include "ServiceKeyScope.h"

#include "Common.h"
#include "SecureAddress.h"

using VantorLib::Common;

bool ServiceKeyScope::allows(const QUrl& url)
{
    if (!isHttpsOrLoopback(url))
        return false;
    for (const char* key : {"remoteurl", "contenturl", "zemraurl"}) {
        const QUrl service(Common::getSettingsValue(QLatin1String(key)), QUrl::TolerantMode);
        if (sameOrigin(url, service))
            return true;
    }
    return false;
}

bool ServiceKeyScope::sameOrigin(const QUrl& url, const QUrl& service)
{
    if (!service.isValid() || service.host().isEmpty())
        return false;
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    return url.scheme() == service.scheme() && url.host() == service.host()
           && url.port(defaultPort) == service.port(defaultPort);
}

QString ServiceKeyScope::originOf(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}
