#include "JsObject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QTimer>
#include <QWebFrame>
#include <QWebSettings>

#include "Common.h"
#include "ConnectionChain.h"
#include "Logger.h"
#include "MetaTypes.h"
#include "SecretMask.h"
#include "WebPage.h"
#include "WebView.h"

using VantorLib::Common;
using VantorLib::Logger;
using VantorLib::SecretMask;

// The object itself: construction, the session variables, the configuration
// they carry, script evaluation and the web view's wiring.

const QString __progressHtmlFile = QStringLiteral("ui/progress.html");

namespace {

// text as a script string literal, quotes included: whatever it holds, it
// stays one string in the script.
QString scriptString(const QString& text)
{
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

}  // namespace

JsObject::JsObject(QObject* parent) : JsObject(Common::getSettingsValue(QStringLiteral("contenturl")), parent)
{
}

JsObject::JsObject(const QString& contentBaseAddress, QObject* parent)
    : QObject(parent),
      _webView(new VantorLayout::WebView(nullptr)),
      _contentBaseAddress(contentBaseAddress),
      _closeAfterSync(Common::getSettingsValue(QStringLiteral("closeaftersync")) == QLatin1String("true"))
{
    VantorGlobals::registerMetaTypes();
    VantorLib::registerMetaTypes();
    qRegisterMetaType<VantorLayout::WebView*>("VantorLayout::WebView*");
    _webView->webPage()->setApplicationPages(QUrl(_contentBaseAddress));
    loadConfigurations();
    initWebView();
}

// The view's destroyed() would run SLOT_quit, which asks the application
// controller to delete this window while it is already being deleted: the
// view is cut loose from this bridge before it goes. It is hidden first:
// destroying a shown window counts as closing it, and without a tray the
// close of the last window ends the application, while this window goes by
// the application's doing (a wake-up replaces a window that has no page yet).
JsObject::~JsObject()
{
    QWebSettings::clearMemoryCaches();
    delete _networkRequestTimer;
    _networkRequestTimer = nullptr;
    delete _webRequestTimer;
    _webRequestTimer = nullptr;
    if (_webView) {
        disconnectWebView();
        VantorLayout::WebView* view = _webView;
        _webView = nullptr;
        view->hide();
        delete view;
    }
    delete _downloadManager;
    _downloadManager = nullptr;
    delete _binaryTransferManager;
    _binaryTransferManager = nullptr;
}

VantorLayout::WebView* JsObject::webView() const
{
    return _webView;
}

QWebFrame* JsObject::mainFrame() const
{
    return _webView && _webView->page() ? _webView->page()->mainFrame() : nullptr;
}

// The web service's credentials stay out of the pages: nothing there needs
// them, so "zemralogin" is kept empty.
void JsObject::loadConfigurations()
{
    const QString name = Common::getSettingsValue(QStringLiteral("apploginname"));
    const QString key = Common::getSettingsValue(QStringLiteral("apploginapikey"));
    _sessionVariables.insert(QStringLiteral("login_api_encoded_key"),
                             QString::fromLatin1(Common::createBasicAuth(name, key)));
    _sessionVariables.insert(QStringLiteral("avllangcodes"), Common::getAvailableLangCodes().join(QLatin1Char(',')));
    _sessionVariables.insert(QStringLiteral("zemralogin"), QString());
}

// Each connection replaces an earlier one of the same signal to the same
// slot of this bridge, so that a second call doubles nothing; connections
// of others to the same signals (the view's own load log) stay.
void JsObject::initWebView()
{
    if (_webView) {
        QWebPage* page = _webView->page();
        QWebFrame* frame = page->mainFrame();
        QNetworkAccessManager* manager = page->networkAccessManager();
        disconnectWebView();
        ConnectionChain chain;
        chain.connect(_webView, SIGNAL(destroyed()), this, SLOT(SLOT_quit()));
        _webView->setContent(QByteArray(), QString(), QUrl());
        _webView->setContextMenuPolicy(Qt::NoContextMenu);
        chain.connect(frame, SIGNAL(javaScriptWindowObjectCleared()), this, SLOT(SLOT_addJSObject()))
            .connect(_webView, SIGNAL(SIGNAL_close()), this, SLOT(SLOT_close()))
            .connect(manager, SIGNAL(sslErrors(QNetworkReply*,QList<QSslError>)), this,
                     SLOT(SLOT_handleSslErrors(QNetworkReply*,QList<QSslError>)))
            .connect(_webView, SIGNAL(loadStarted()), this, SLOT(SLOT_loadStart()))
            .connect(_webView, SIGNAL(loadProgress(int)), this, SLOT(SLOT_setProgress(int)))
            .connect(_webView, SIGNAL(loadFinished(bool)), this, SLOT(SLOT_loadFinnished(bool)))
            .connect(manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(SLOT_replyReceived(QNetworkReply*)))
            .connect(manager, SIGNAL(networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility)), this,
                     SLOT(SLOT_networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility)));
        if (!chain.ok())
            Logger::write(QStringLiteral(" ERROR: Could not make all web view connections: the sync window may "
                                         "not load or answer its pages."));
        SLOT_resetProxy();
    }
    applyWebSettings();
}

void JsObject::disconnectWebView()
{
    QWebPage* page = _webView->page();
    disconnect(_webView, nullptr, this, nullptr);
    if (page) {
        disconnect(page->mainFrame(), nullptr, this, nullptr);
        disconnect(page->networkAccessManager(), nullptr, this, nullptr);
    }
}

void JsObject::applyWebSettings()
{
    QWebSettings* settings = QWebSettings::globalSettings();
    QWebSettings::setMaximumPagesInCache(0);
    QWebSettings::setObjectCacheCapacities(0, 0, 0);
    settings->setDefaultTextEncoding(QStringLiteral("utf-8"));
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, true);
}

QString JsObject::SLOT_getVariable(QString key)
{
    return _sessionVariables.value(key);
}

// A password the user typed must never reach the log, whatever line a page
// writes it into.
void JsObject::SLOT_saveVariable(QString key, QString value)
{
    if (key == QLatin1String("password"))
        SecretMask::remember(value);
    _sessionVariables.insert(key, value);
}

void JsObject::SLOT_reinitConfigurations()
{
    loadConfigurations();
    const QString language = Common::getSettingsValue(QStringLiteral("language"));
    if (mainFrame())
        mainFrame()->evaluateJavaScript(QStringLiteral("App.Common.loadTranslationFile(this, %1, "
                                                       "App.syncMain.url_translations, settingsTrLoad);")
                                            .arg(scriptString(language)));
}

QVariant JsObject::SLOT_evaluateJS(QString jsCommand)
{
    QWebFrame* frame = mainFrame();
    return frame ? frame->evaluateJavaScript(jsCommand) : QVariant(false);
}

void JsObject::SLOT_resetProxy()
{
    if (_webView && _webView->page())
        _webView->page()->networkAccessManager()->setProxy(QNetworkProxy::applicationProxy());
}

int JsObject::getPageContentSize() const
{
    QWebFrame* frame = mainFrame();
    return frame ? frame->toPlainText().size() : 0;
}

// Nothing connects it: the view's destruction runs SLOT_quit.
void JsObject::SLOT_closed()
{
    Logger::write(QStringLiteral("Session closed"));
}

// Nothing connects it.
void JsObject::SLOT_webViewDestroyed()
{
    _webView = nullptr;
}

// The generated meta-object code names the deprecated network accessibility
// type of the web view's manager signal.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include "moc_JsObject.cpp"
QT_WARNING_POP
