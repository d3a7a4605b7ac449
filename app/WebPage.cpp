#include "WebPage.h"

#include <QtWebKit/qwebkitglobal.h>

#include "Common.h"
#include "Logger.h"
#include "SecretMask.h"

using VantorLib::Common;
using VantorLib::Logger;

namespace VantorLayout {

QString WebPage::_hostUrl;
QString WebPage::_remoteUrl;

WebPage::WebPage(QObject* parent) : QWebPage(parent)
{
    Logger::write(QStringLiteral("QtWebKit version: ") + qWebKitVersion());
    fillServiceAddresses();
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
    QString line = message;
    line.remove(marker);
    if (!_hostUrl.isEmpty())
        line.remove(_hostUrl);
    if (!_remoteUrl.isEmpty())
        line.remove(_remoteUrl);
    Logger::write(SecretMask::apply(line));
}

}  // namespace VantorLayout
