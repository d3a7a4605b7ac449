#pragma once
#include <QString>
#include <QUrl>
#include <QWebPage>

namespace VantorLayout {

// The page object of every web view (WebView). It writes the page's console
// lines meant for the application log, those that begin with "-D", into the
// log: every "-D" removed, the content and web-service addresses cut out
// (the log masks their secrets, as it does for every line). Every other console line, script errors
// included, stays out of the log.
//
// The two addresses are read from the settings by the first page
// made while they are still empty, and then kept for the process.
//
// Its network manager is a ServiceKeyGuard, so the application key goes
// only to the services and no request (nor redirection hop) leaves over
// plain http off this computer. Its frames inside the main frame show only the
// application's own pages (PageBridgeRules, under the base its owner names
// with setApplicationPages, or empty frames): a frame of another page, even
// of the same origin, could reach the bridge through parent or top. GUI
// thread only.
class WebPage : public QWebPage {
    Q_OBJECT
public:
    // parent: the web view that shows this page.
    explicit WebPage(QObject* parent);

    void jsConsole(const QString& message);

    // The base address under which the pages that may have the bridge lie
    // (besides the built-in ones); the only pages that frames may show.
    void setApplicationPages(const QUrl& base) { _applicationPages = base; }

    // Reads "contenturl" and "remoteurl" into the addresses still empty.
    static void fillServiceAddresses();

protected:
    void javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID) override;
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type) override;

private:
    bool mayFrame(const QUrl& url) const;

    QUrl _applicationPages;
    static QString _hostUrl;
    static QString _remoteUrl;
};

}  // namespace VantorLayout
