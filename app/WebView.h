#pragma once
#include <QElapsedTimer>
#include <QWebView>

#include "VantorGlobals.h"

namespace VantorLayout {

class WebPage;

// A web view that is its own top-level window (title bar, minimise and
// close buttons, no maximise button) with its own WebPage. It logs every
// page load with its result, duration and network state, and it can refuse
// to be closed: while closeAllowed is false a close request is ignored;
// while it is true the window closes (hides) and SIGNAL_close() is
// emitted. The owner (the page bridge, or the sync window object for its
// quick dialog) sets the flag. GUI thread only.
class WebView : public QWebView {
    Q_OBJECT
public:
    explicit WebView(QWidget* parent = nullptr);
    ~WebView() override;

    WebPage* webPage() const { return _page; }
    // A sync window's title in the language of texts: the application's
    // name and, where closing the last window quits the application (no
    // tray host), what that close and the page's Close each do. The name
    // alone when texts lack that text. A new view is titled with the name.
    static QString title(VantorGlobals::TranslationList texts);

    bool closeAllowed = true;

signals:
    void SIGNAL_close();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void newPageLoading();
    void pageLoaded(bool ok);

private:
    WebPage* _page = nullptr;
    QElapsedTimer _loadTimer;
};

}  // namespace VantorLayout
