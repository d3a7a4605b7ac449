#include <QLocale>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

#include "Common.h"
#include "DataSynchronizer.h"
#include "JsObject.h"
#include "LanguageFile.h"
#include "Logger.h"
#include "VantorClientMain.h"
#include "Versions.h"
#include "WebView.h"

using VantorLib::Common;
using VantorLib::Logger;

namespace {

// Set by the build, which also gives it to the package.
const QString kApplicationVersion = QStringLiteral(CORVANE_APPLICATION_VERSION);

enum ProxyType { NoProxySetting = 0, ManualProxySetting = 2 };

// The port curl gives an http or SOCKS proxy named without one.
const quint16 kDefaultProxyPort = 1080;

QNetworkProxy manualProxy()
{
    QNetworkProxy proxy;
    proxy.setCapabilities(QNetworkProxy::TunnelingCapability | QNetworkProxy::CachingCapability
                          | QNetworkProxy::HostNameLookupCapability);
    proxy.setHostName(Common::getSettingsValue(QStringLiteral("proxyname")));
    proxy.setPort(Common::getSettingsValue(QStringLiteral("proxyport")).toUShort());
    proxy.setType(QNetworkProxy::HttpProxy);
    proxy.setUser(Common::getSettingsValue(QStringLiteral("proxyusername")));
    proxy.setPassword(Common::getSettingsValue(QStringLiteral("proxypassword")));
    return proxy;
}

// The proxy the environment names for target, in the variable Qt's own
// reading takes it from.
QUrl environmentProxy(const QUrl& target)
{
    const QString scheme = target.scheme().toLower();
    QByteArray named;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp"))
        named = qgetenv((scheme + QStringLiteral("_proxy")).toLatin1().constData());
    else
        named = qgetenv("all_proxy");
    if (named.isEmpty())
        named = qgetenv("http_proxy");
    return QUrl(QString::fromLocal8Bit(named));
}

// Qt reads a proxy named without a port ("http://host") as port 65535; the
// upload path (curl) would take its default port. Both take the default.
QNetworkProxy withDefaultPort(QNetworkProxy proxy, const QUrl& target)
{
    if (proxy.type() != QNetworkProxy::NoProxy && !proxy.hostName().isEmpty() && environmentProxy(target).port() == -1)
        proxy.setPort(kDefaultProxyPort);
    return proxy;
}

QNetworkProxy systemProxy()
{
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    const QUrl contentUrl(Common::getSettingsValue(QStringLiteral("contenturl")), QUrl::TolerantMode);
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(contentUrl));
    if (proxies.isEmpty()) {
        Logger::write(QStringLiteral("Could not set application proxy."));
        return QNetworkProxy();
    }
    return withDefaultPort(proxies.first(), contentUrl);
}

QNetworkProxy configuredProxy()
{
    switch (Common::getSettingsValue(QStringLiteral("proxytype")).toInt()) {
    case NoProxySetting:
        Logger::write(QStringLiteral("Set no proxy."));
        return QNetworkProxy(QNetworkProxy::NoProxy);
    case ManualProxySetting:
        Logger::write(QStringLiteral("Set manual proxy"));
        return manualProxy();
    default:
        Logger::write(QStringLiteral("Set auto proxy"));
        return systemProxy();
    }
}

}  // namespace

void VantorClientMain::initVersionInformation()
{
    Logger::write(QStringLiteral("Application version: ") + kApplicationVersion);
    Common::setSettingsValue(QStringLiteral("qxversion"), kApplicationVersion);
    Logger::write(QStringLiteral("Application version: ") + Common::getSettingsValue(QStringLiteral("qxversion")));
    Logger::write(QStringLiteral("Build: Distribution"));
    const QString library = VantorLib::Versions::libkelvo2();
    Logger::write(library.isEmpty() ? QStringLiteral("Libkelvo2: information not available.")
                                    : QStringLiteral("Libkelvo2 version: ") + library);
}

// The user name and password of a manual proxy stay in the settings; only
// the host and port are written back and logged.
void VantorClientMain::initProxy()
{
    const QNetworkProxy proxy = configuredProxy();
    const QString port = proxy.hostName().isEmpty() && proxy.port() == 0 ? QString() : QString::number(proxy.port());
    Common::setSettingsValue(QStringLiteral("proxyname"), proxy.hostName());
    Common::setSettingsValue(QStringLiteral("proxyport"), port);
    QNetworkProxy::setApplicationProxy(proxy);
    Logger::write(QStringLiteral("Set application proxy: ") + proxy.hostName() + QStringLiteral(" and port: ")
                  + QString::number(proxy.port()));
}

// A stored code that does not look like a language code counts as none,
// as does such a system code: the code becomes part of file names.
void VantorClientMain::initLanguage()
{
    QString code = LanguageFile::acceptedCode(Common::getSettingsValue(QStringLiteral("language")));
    QChar separator = QLatin1Char('_');
    if (code.isEmpty()) {
        code = LanguageFile::acceptedCode(QLocale::system().uiLanguages().value(0));
        separator = QLatin1Char('-');
    }
    code = LanguageFile::adjustedCode(code);
    Logger::write(QStringLiteral("Lang code: ") + code);

    QString file = LanguageFile::find(code, separator);
    if (file.isEmpty()) {
        Logger::write(QStringLiteral("Language file not found: ") + LanguageFile::firstName(code)
                      + QStringLiteral(", code: ") + code + QStringLiteral(" using language en"));
        file = LanguageFile::builtInEnglish();
    }
    const QString used = LanguageFile::codeOf(file);
    Common::setSettingsValue(QStringLiteral("language"), used);
    Logger::write(QStringLiteral("Language file found: ") + file + QStringLiteral(", code: ") + used);

    _translations = Common::parseJSONFile(file);
    const QString appName = QStringLiteral("app_name");
    if (Common::getSettingsValue(appName).isEmpty() && _translations.contains(appName))
        Common::setSettingsValue(appName, Common::getText(_translations, appName));
}

// Also the windows that another window's entry replaced: they stay open.
void VantorClientMain::retitleSyncWindows()
{
    for (DataSynchronizer* window : findChildren<DataSynchronizer*>(QString(), Qt::FindDirectChildrenOnly))
        retitle(window);
}

void VantorClientMain::retitle(DataSynchronizer* window) const
{
    VantorLayout::WebView* view = window->pageBridge() ? window->pageBridge()->webView() : nullptr;
    if (view)
        view->setWindowTitle(VantorLayout::WebView::title(_translations));
}
