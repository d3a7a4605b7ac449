#include "WebView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QWebFrame>

#include "Common.h"
#include "ConnectionChain.h"
#include "Logger.h"
#include "WebPage.h"

using VantorLib::Logger;

namespace VantorLayout {

WebView::WebView(QWidget* parent) : QWebView(parent)
{
    _loadTimer.start();
    disconnect(this, SIGNAL(loadStarted()), nullptr, nullptr);
    disconnect(this, SIGNAL(loadFinished(bool)), nullptr, nullptr);
    ConnectionChain chain;
    chain.connect(this, SIGNAL(loadStarted()), this, SLOT(newPageLoading()))
        .connect(this, SIGNAL(loadFinished(bool)), this, SLOT(pageLoaded(bool)));
    if (!chain.ok())
        Logger::write(QStringLiteral(" ERROR: Could not connect the web view's load signals: page loads are not logged."));
    setWindowFlags(Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
    _page = new WebPage(this);
    setWindowTitle(VantorLib::Common::getSettingsValue(QStringLiteral("app_name")));
    setPage(_page);
}

// Without a tray host the window is the only way in: its own close quits,
// while the page's Close only hides it, and the two are easily taken for
// one another.
QString WebView::title(VantorGlobals::TranslationList texts)
{
    const QString name = VantorLib::Common::getSettingsValue(QStringLiteral("app_name"));
    const QString closes = VantorLib::Common::getText(texts, QStringLiteral("app_title_notray"));
    if (!QGuiApplication::quitOnLastWindowClosed() || closes.isEmpty())
        return name;
    return name + QStringLiteral(" \u2014 ") + closes;
}

// The page's end stops a load still running: the load finishes as failed
// and its replies are aborted. That end is the window's going (a shut-down,
// a window replaced or closed), not a fault of the page, so nobody hears of
// it: neither this view's load log nor the bridge, whose failed-reply
// dialog would load a page into this half-destroyed view. (destroyed()
// still comes: a widget unblocks it in its destructor.)
WebView::~WebView()
{
    blockSignals(true);
    _page->blockSignals(true);
    _page->mainFrame()->blockSignals(true);
    _page->networkAccessManager()->blockSignals(true);
    delete _page;
}

void WebView::newPageLoading()
{
    _loadTimer.restart();
}

void WebView::pageLoaded(bool ok)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const int accessible = int(page()->networkAccessManager()->networkAccessible());
    QT_WARNING_POP
    Logger::write(QStringLiteral("status: %1, elapsed: %2, networkAccessible: %3")
                      .arg(ok ? 1 : 0)
                      .arg(_loadTimer.elapsed())
                      .arg(accessible));
    update();
}

void WebView::closeEvent(QCloseEvent* event)
{
    if (!closeAllowed) {
        event->ignore();
        return;
    }
    event->accept();
    emit SIGNAL_close();
}

}  // namespace VantorLayout
