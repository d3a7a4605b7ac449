/*
 * Shows and places the sync window's web view and runs a separate quick view for prompts, help and
 * offline pages. SLOT_showDialog records the sync view: prompts are placed beside it, and scripts
 * and clicked button ids are evaluated in it. SLOT_showQuickDialog creates the quick view on first
 * use, places it, loads its HTML and stores a script that runs only when SLOT_quickDlgReady is
 * called. Views are sized to their page content and pulled back inside the primary screen.
 */
#include "Viewer.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QScreen>
#include <QWebFrame>

#include "CertificateErrorPolicy.h"
#include "ConnectionChain.h"
#include "Logger.h"
#include "NestedTurns.h"
#include "PageBridgeRules.h"
#include "PageMetrics.h"
#include "WebPage.h"
#include "WebView.h"

using VantorLib::Logger;
using namespace VantorGlobals::SyncState;

namespace VantorLayout {

// Static, so every Viewer shares it; each SLOT_showQuickDialog replaces it.
QString Viewer::_script;

namespace {

const QString kOfflineDialogBase = QStringLiteral("qrc:/resources/ui/");
const int kRightInset = 30;
const int kTopInset = 35;
const QPoint kPromptOffset(20, 50);

QRect defaultScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

// Qt's setWindowFlags() hides a shown widget, which is why SLOT_putOnTop shows the view again
// right after.
void setStaysOnTop(QWidget* view, bool onTop)
{
    view->setWindowFlags(onTop ? view->windowFlags() | Qt::WindowStaysOnTopHint
                               : view->windowFlags() & ~Qt::WindowStaysOnTopHint);
}

}  // namespace

Viewer::Viewer(QWidget* parent) : QWidget(parent)
{
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(font);
}

// _quickView is made without a parent, so it is deleted here rather than along with this widget.
Viewer::~Viewer()
{
    delete _quickView;
}

// Null hides the current sync view and drops its stay-on-top flag. The view is resized first, so a
// hidden view is placed with its new width: on a screen 1920 wide, a view 400 wide lands at x =
// 1920 − 400 − 30 = 1490, y = 35. A view already shown keeps its position.
void Viewer::SLOT_showDialog(WebView* webView)
{
    if (!webView) {
        if (_syncView) {
            setStaysOnTop(_syncView, false);
            _syncView->hide();
        }
        return;
    }
    _syncView = webView;
    SLOT_resizeView(webView);
    if (webView->isHidden())
        webView->move(defaultScreen().width() - webView->width() - kRightInset, kTopInset);
    webView->showNormal();
    webView->setWindowState(Qt::WindowActive);
    webView->activateWindow();
    webView->raise();
}

void Viewer::SLOT_putOnTop(WebView* webView)
{
    if (webView) {
        setStaysOnTop(webView, true);
        webView->showNormal();
        webView->raise();
        webView->activateWindow();
        webView->setWindowState(Qt::WindowActive);
        return;
    }
    if (_syncView) {
        setStaysOnTop(_syncView, false);
        _syncView->lower();
    }
}

// The base URL decides how relative links in helpContent resolve: offline dialogs resolve against
// the qrc resources, others against quickDialogBase(). The script is only stored here.
void Viewer::SLOT_showQuickDialog(DialogState state, DialogType type, QString helpContent, QString script)
{
    if (!_quickView)
        createQuickView();
    placeQuickView(type);
    const QUrl base = state == OfflineDialog ? QUrl(kOfflineDialogBase) : PageBridgeRules::quickDialogBase();
    _dialogState = state;
    _script = script;
    _quickView->setHtml(helpContent, base);
}

void Viewer::createQuickView()
{
    _quickView = new WebView(nullptr);
    _quickView->webPage()->setApplicationPages(PageBridgeRules::quickDialogBase());
    QWebFrame* frame = _quickView->page()->mainFrame();
    frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    QNetworkAccessManager* manager = _quickView->page()->networkAccessManager();
    manager->setProxy(QNetworkProxy::applicationProxy());
    SLOT_addJSObject();
    const char* sslErrors = SIGNAL(sslErrors(QNetworkReply*,QList<QSslError>));
    const char* handler = SLOT(SLOT_handleSslErrors(QNetworkReply*,QList<QSslError>));
    // A string-based disconnect removes every matching connection, so the manager ends up with at
    // most one link to the handler.
    disconnect(manager, sslErrors, this, handler);
    ConnectionChain chain;
    chain.connect(frame, SIGNAL(javaScriptWindowObjectCleared()), this, SLOT(SLOT_addJSObject()))
        .connect(manager, sslErrors, this, handler);
    if (!chain.ok())
        Logger::write(QStringLiteral(" ERROR: Could not make all quick dialog connections: "
                                     "its pages may not reach the application."));
}

void Viewer::placeQuickView(DialogType type)
{
    // Unknown types go to the screen corner with their flags unchanged. The other two replace all
    // flags, and a prompt opens offset from the sync view when one exists.
    if (type != PromptDialog && type != QuickHelpDialog) {
        _quickView->move(0, 0);
        return;
    }
    _quickView->setWindowFlags(Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    if (type == PromptDialog && _syncView)
        _quickView->move(_syncView->pos() + kPromptOffset);
    else
        _quickView->move(QCursor::pos());
}

// The stored script runs before the resize, so the size is measured from the page as the script
// left it.
void Viewer::SLOT_quickDlgReady()
{
    if (!_quickView)
        return;
    _quickView->page()->mainFrame()->evaluateJavaScript(_script);
    SLOT_resizeView(_quickView);
    _quickView->raise();
    _quickView->activateWindow();
    _quickView->showNormal();
}

void Viewer::SLOT_hideQuickDialog()
{
    closeQuickView();
}

QString Viewer::SLOT_loadAppSetting(QString key)
{
    return PageBridgeRules::settingForPage(key);
}

void Viewer::SLOT_quit()
{
    closeQuickView();
}

void Viewer::SLOT_close()
{
    closeQuickView();
}

void Viewer::closeQuickView()
{
    if (_quickView)
        _quickView->close();
}

void Viewer::SLOT_evaluateJS(QString js_command)
{
    evaluateInSyncView(js_command);
}

void Viewer::SLOT_finishLoading(bool)
{
}

void Viewer::SLOT_clicked(QString buttonId)
{
    closeQuickView();
    // The quick dialog closes first; the button id is then evaluated as script in the sync view.
    evaluateInSyncView(buttonId);
}

void Viewer::evaluateInSyncView(const QString& script)
{
    if (!_syncView)
        return;
    _syncView->page()->mainFrame()->evaluateJavaScript(script);
    NestedTurns::processEvents();
}

bool Viewer::SLOT_isOfflineDialog()
{
    return _dialogState == OfflineDialog;
}

// Certificate errors are never ignored: the content does not load.
void Viewer::SLOT_handleSslErrors(QNetworkReply* reply, QList<QSslError> errors)
{
    if (reply)
        CertificateErrorPolicy::refuse(*reply, errors);
}

void Viewer::SLOT_resizeView(WebView* view)
{
    if (!view)
        return;
    view->setFixedSize(PageMetrics::windowSize(view->page()->mainFrame()));
    keepOnScreen(view);
}

// One axis after the other, each from the current position: a window wider
// than the screen ends with its right edge on the screen's right edge.
void Viewer::keepOnScreen(QWidget* view)
{
    const QRect screen = defaultScreen();
    // Worked example: screen 1920×1080, view 500×300 at (1600, −20). x becomes 1920 − 500 = 1420,
    // then y becomes 0.
    if (view->pos().x() < 0)
        view->move(0, view->pos().y());
    if (view->pos().x() + view->width() > screen.width())
        view->move(screen.width() - view->width(), view->pos().y());
    if (view->pos().y() < 0)
        view->move(view->pos().x(), 0);
    if (view->pos().y() + view->height() > screen.height())
        view->move(view->pos().x(), screen.height() - view->height());
}

// Re-published whenever the quick view's window object is cleared, because each page load drops
// objects added to the old one.
void Viewer::SLOT_addJSObject()
{
    if (_quickView)
        PageBridgeRules::publishBridge(_quickView->page()->mainFrame(), QStringLiteral("JSObject"), this,
                                       PageBridgeRules::quickDialogBase());
}

void Viewer::SLOT_copyToClipboard(QString text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

}  // namespace VantorLayout
