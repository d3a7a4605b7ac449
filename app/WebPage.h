#pragma once
#include <QString>
#include <QWebPage>

namespace VantorLayout {

// The page object of every web view (WebView). It writes the page's console
// lines meant for the application log, those that begin with "-D", into the
// log: every "-D" removed, the content and web-service addresses cut out,
// secrets masked (SecretMask). Every other console line, script errors
// included, stays out of the log.
//
// The two addresses are read from the settings by the first page
// made while they are still empty, and then kept for the process. GUI
// thread only.
class WebPage : public QWebPage {
    Q_OBJECT
public:
    // parent: the web view that shows this page.
    explicit WebPage(QObject* parent);

    void jsConsole(const QString& message);

    // Reads "contenturl" and "remoteurl" into the addresses still empty.
    static void fillServiceAddresses();

protected:
    void javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID) override;

private:
    static QString _hostUrl;
    static QString _remoteUrl;
};

}  // namespace VantorLayout
