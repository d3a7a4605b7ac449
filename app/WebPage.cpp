/*
 * Logs the console lines that a page marks with "-D" and drops the rest, and keeps child frames to
 * the application's pages. The two service addresses are shared by the whole process and each is
 * read from the settings only while it is still empty, so every page's console lines are cut the
 * same way. Each page sends its requests through its own ServiceKeyGuard.
 */
#include "WebPage.h"

#include <QNetworkRequest>
#include <QWebFrame>
#include <QtWebKit/qwebkitglobal.h>

#include "AddressMask.h"
#include "Common.h"
#include "LoggedAddress.h"
#include "Logger.h"
#include "PageBridgeRules.h"
#include "ServiceKeyGuard.h"

using VantorLib::AddressMask;
using VantorLib::Common;
using VantorLib::Logger;

namespace VantorLayout {

QString WebPage::_hostUrl;
QString WebPage::_remoteUrl;

WebPage::WebPage(QObject* parent) : QWebPage(parent)
{
    Logger::write(QStringLiteral("QtWebKit version: ") + qWebKitVersion());
    // Only an address that is still empty is read, so a setting left unset is read again by each
    // new page.
    fillServiceAddresses();
    setNetworkAccessManager(new ServiceKeyGuard(this));
}

void WebPage::fillServiceAddresses()
{
    if (_hostUrl.isEmpty())
        _hostUrl = Common::getSettingsValue(QStringLiteral("contenturl"));
    if (_remoteUrl.isEmpty())
        _remoteUrl = Common::getSettingsValue(QStringLiteral("remoteurl"));
}

void WebPage::javaScriptConsoleMessage(const QString& message, int, const QString&)
{
    jsConsole(message);
}

void WebPage::jsConsole(const QString& message)
{
    const QString marker = QStringLiteral("-D");
    if (!message.startsWith(marker))
        return;
    // Addresses are shown as the log shows them before the service addresses
    // are taken out, which would leave no address to know.
    QString line = AddressMask::maskAddresses(message, false);
    // Every "-D" is removed, not only the leading one, so "-Dsync -Dok" is logged as "sync ok".
    line.remove(marker);
    if (!_hostUrl.isEmpty())
        line.remove(_hostUrl);
    if (!_remoteUrl.isEmpty())
        line.remove(_remoteUrl);
    Logger::write(line);
}

// Asked for every navigation of every frame, each redirection included.
bool WebPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type)
{
    // A null frame and the main frame get the base class's decision; only child frames are held to
    // mayFrame.
    if (!frame || frame == mainFrame() || mayFrame(request.url()))
        return QWebPage::acceptNavigationRequest(frame, request, type);
    Logger::write(QStringLiteral("A frame may show only the application's pages: ") +
                  LoggedAddress::of(request.url()) +
                  QStringLiteral(" is not loaded."));
    return false;
}

bool WebPage::mayFrame(const QUrl& url) const
{
    return url.isEmpty() || url == QUrl(QStringLiteral("about:blank")) ||
           PageBridgeRules::mayPublishBridge(url, _applicationPages);
}

}  // namespace VantorLayout
