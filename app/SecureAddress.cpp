#include "SecureAddress.h"

#include <QHostAddress>

bool isHttpsOrLoopback(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QHostAddress address(url.host());
    if (!address.isNull())
        return address.isLoopback();
    return url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}
