#include "RequestRefusal.h"

#include <algorithm>

#include "SecureAddress.h"

QString RequestRefusal::reasonFor(const QNetworkRequest& request)
{
    const QString reason = addressReason(request.url());
    if (!reason.isEmpty())
        return reason;
    if (holdsControlCharacter(request))
        return QStringLiteral("a header holds a line break or another control character");
    return QString();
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

bool RequestRefusal::holdsControlCharacter(const QNetworkRequest& request)
{
    for (const QByteArray& name : request.rawHeaderList()) {
        if (isControlText(name) || isControlText(request.rawHeader(name)))
            return true;
    }
    return false;
}

// The headers are UTF-8 (the pages' texts): the line separators are looked
// for as characters, so that a byte of another character is not taken for
// one.
bool RequestRefusal::isControlText(const QByteArray& text)
{
    const auto isControlByte = [](char byte) { return (uchar(byte) < 0x20 && byte != '\t') || byte == 0x7F; };
    if (std::any_of(text.begin(), text.end(), isControlByte))
        return true;
    const QString characters = QString::fromUtf8(text);
    return characters.contains(QChar(0x85)) || characters.contains(QChar(QChar::LineSeparator)) ||
           characters.contains(QChar(QChar::ParagraphSeparator));
}
