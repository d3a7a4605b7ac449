/*
 * Decides which page addresses may receive a native bridge object and which settings pages may
 * read. Base matching compares scheme, host, effective port and normalised path prefix.
 */
#include "PageBridgeRules.h"

#include <QStringList>
#include <QWebFrame>

#include "Common.h"
#include "LoggedAddress.h"
#include "Logger.h"

using VantorLib::Common;
using VantorLib::Logger;

namespace VantorLayout {

namespace {

int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

QString normalizedPath(const QUrl& url)
{
    // Resolves "." and ".." segments first, so "/ui/../admin" is judged as "/admin" and not as
    // lying under "/ui/".
    return url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
}

bool isUnder(const QUrl& page, const QUrl& base)
{
    if (page.scheme() != base.scheme() || page.host() != base.host())
        return false;
    if (page.port(defaultPort(page.scheme())) != base.port(defaultPort(base.scheme())))
        return false;
    // The trailing slash stops base "/ui" from admitting "/uix/page". The second test still lets
    // the page "/ui" match the folder "/ui/".
    QString folder = normalizedPath(base);
    if (!folder.endsWith(QLatin1Char('/')))
        folder.append(QLatin1Char('/'));
    const QString path = normalizedPath(page);
    return path.startsWith(folder) || path + QLatin1Char('/') == folder;
}

}  // namespace

bool PageBridgeRules::mayPublishBridge(const QUrl& pageUrl, const QUrl& allowedBase)
{
    if (!pageUrl.isValid() || pageUrl.isRelative())
        return false;
    // Built-in resource pages get the bridge whatever the base is, even an empty one.
    if (pageUrl.scheme() == QLatin1String("qrc"))
        return true;
    // A base without a host would let any page through the scheme and host tests, so it allows
    // nothing beyond "qrc:".
    if (!allowedBase.isValid() || allowedBase.isRelative() || allowedBase.host().isEmpty())
        return false;
    return isUnder(pageUrl, allowedBase);
}

bool PageBridgeRules::publishBridge(QWebFrame* frame, const QString& name, QObject* bridge, const QUrl& allowedBase)
{
    if (!frame || !bridge)
        return false;
    // The frame's current address is checked at the moment of publishing, not the address that was
    // first requested.
    const QUrl page = frame->url();
    if (mayPublishBridge(page, allowedBase)) {
        frame->addToJavaScriptWindowObject(name, bridge);
        return true;
    }
    // An empty frame or "about:blank" is refused without a log line, since frames start out that
    // way before any page loads.
    if (!page.isEmpty() && page != QUrl(QStringLiteral("about:blank")))
        Logger::write(QStringLiteral("The page ") +
                      LoggedAddress::of(page) +
                      QStringLiteral(" is not one of the application's pages: it does not get ") + name +
                      QLatin1Char('.'));
    return false;
}

QUrl PageBridgeRules::quickDialogBase()
{
    return QUrl(QStringLiteral("%0/ui/").arg(Common::getSettingsValue(QStringLiteral("contenturl"))));
}

bool PageBridgeRules::isHiddenFromPages(const QString& key)
{
    static const QStringList hidden = {QStringLiteral("zemraloginname"), QStringLiteral("zemraloginpass"),
                                       QStringLiteral("apploginapikey")};
    // Trimming and case-insensitive matching mean " ZemraLoginPass" is hidden as well.
    return hidden.contains(key.trimmed(), Qt::CaseInsensitive);
}

QString PageBridgeRules::settingForPage(const QString& key)
{
    if (!isHiddenFromPages(key))
        return Common::getSettingsValue(key);
    Logger::write(QStringLiteral("A page asked for the setting ") + key +
                  QStringLiteral(", which pages may not read: it gets an empty text."));
    return QString();
}

}  // namespace VantorLayout
