#include "SecureAddress.h"

#include <QHostAddress>
#include <QRegularExpression>

bool hasPlainAuthority(const QUrl& url)
{
    // Qt writes a name given outside ASCII in its ASCII form, whose labels
    // begin with "xn--"; a last label that begins with a digit is some form
    // of a number.
    static const QRegularExpression plainName(QStringLiteral("^((?!xn--)[a-z0-9-]+\\.)*(?!xn--)[a-z][a-z0-9-]*$"));
    const QString host = url.host(QUrl::FullyEncoded);
    if (!url.isValid() || host.isEmpty() || url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')))
        return false;
    return !QHostAddress(host).isNull() || plainName.match(host).hasMatch();
}

bool isHttpsOrLoopback(const QUrl& url)
{
    if (!hasPlainAuthority(url))
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    return isThisComputer(url.host());
}

bool isThisComputer(const QString& host)
{
    const QHostAddress address(host);
    if (!address.isNull())
        return address.isLoopback();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}
