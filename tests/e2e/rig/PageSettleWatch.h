#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWebView;
class QWidget;

// Tells when the page of a sync window's web view has settled, as a user
// would take a picture of it: its header and content shown, the
// instruction text filled when it is shown, its style sheets, pictures and
// web fonts arrived (ScreenshotCheck), no fade or slide running (the
// endless running bar and the moving cable plug aside). The page is judged
// once the event loop runs again and on each of its repaints, never at
// once: a state reported by the page comes before the texts and fades that
// follow it. GUI thread only.
class PageSettleWatch : public QObject {
    Q_OBJECT
public:
    explicit PageSettleWatch(QObject* parent = nullptr);

    // Starts watching view (a QWebView); SIGNAL_done follows once, at the
    // latest after limitMs. A view that is not a web view is done at once.
    void watch(QWidget* view, int limitMs);
    // Runs the event loop until the view's page has settled, at most limitMs;
    // false when it did not.
    static bool waitForSettled(QWidget* view, int limitMs);

signals:
    // settled: false when the limit came first or the view went away.
    void SIGNAL_done(bool settled);

private slots:
    void SLOT_check();
    void SLOT_limitReached();

private:
    void finish(bool settled);
    bool settled() const;

    QPointer<QWebView> _view;
    QTimer _limit;
    bool _watching = false;
};
