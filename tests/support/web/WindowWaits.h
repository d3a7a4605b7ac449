#pragma once
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebView>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include "support/hang_limit.hpp"

// Bounded waits and page files for the window tests.

// Runs start, then waits until view has finished loading url (the address
// asked for, wherever it was redirected); the load's result, false on
// time-out (written to standard error with the address and the limit).
// Loads of other addresses finishing meanwhile (such as content set just
// before) are passed over.
inline bool navigateAndWait(QWebView* view, const QUrl& url, const std::function<void()>& start,
                            int timeoutMs = test_limits::kHangLimitMs)
{
    QSignalSpy finished(view, SIGNAL(loadFinished(bool)));
    QDeadlineTimer deadline(timeoutMs);
    start();
    while (finished.wait(int(std::max<qint64>(1, deadline.remainingTime())))) {
        const QWebFrame* frame = view->page()->mainFrame();
        if (frame->requestedUrl() == url || frame->url() == url)
            return finished.last().at(0).toBool();
        if (deadline.hasExpired())
            break;
    }
    std::fprintf(stderr, "%s did not finish loading within %d ms\n", qPrintable(url.toString()), timeoutMs);
    return false;
}

inline bool loadAndWait(QWebView* view, const QUrl& url, int timeoutMs = test_limits::kHangLimitMs)
{
    return navigateAndWait(view, url, [view, url] { view->load(url); }, timeoutMs);
}

// Runs the event loop until widget is shown, at most timeoutMs.
inline bool waitUntilShown(QWidget* widget, int timeoutMs = test_limits::kHangLimitMs)
{
    struct ShowFilter : QObject {
        QEventLoop loop;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                loop.quit();
            return false;
        }
    } filter;
    if (widget->isVisible())
        return true;
    widget->installEventFilter(&filter);
    QTimer::singleShot(timeoutMs, &filter.loop, &QEventLoop::quit);
    filter.loop.exec();
    widget->removeEventFilter(&filter);
    return widget->isVisible();
}

inline QUrl writePage(const QString& path, const QByteArray& html)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(html) != html.size())
        return QUrl();
    return QUrl::fromLocalFile(path);
}
