#include "RequestRefusal.h"

#include "SecureAddress.h"

QString RequestRefusal::reasonFor(const QNetworkRequest& request)
{
    const QString reason = addressReason(request.url());
    if (!reason.isEmpty())
        return reason;
    if (breaksHeaderLine(request))
        return QStringLiteral("a header holds a line break");
    return QString();
}

QString RequestRefusal::shownAddress(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString RequestRefusal::addressReason(const QUrl& url)
{
    if (isOwnPage(url))
        return QString();
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return QStringLiteral("not a web address");
    if (!hasPlainAuthority(url))
        return QStringLiteral("not a plain address (user name, or a host that reads differently)");
    if (!isHttpsOrLoopback(url))
        return QStringLiteral("neither https nor on this computer");
    return QString();
}

// A file: address with a host other than this computer would reach a share
// on the network.
bool RequestRefusal::isOwnPage(const QUrl& url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data"))
        return true;
    return scheme == QLatin1String("file") &&
           (url.host().isEmpty() || url.host() == QLatin1String("localhost"));
}

bool RequestRefusal::breaksHeaderLine(const QNetworkRequest& request)
{
    const auto breaks = [](const QByteArray& text) { return text.contains('\r') || text.contains('\n'); };
    for (const QByteArray& name : request.rawHeaderList()) {
        if (breaks(name) || breaks(request.rawHeader(name)))
            return true;
    }
    return false;
}
