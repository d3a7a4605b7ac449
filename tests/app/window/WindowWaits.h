#pragma once
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QWebView>
#include <QWidget>

// Bounded waits and page files for the window tests.

// Waits for the next loadFinished of view; its result, false on time-out.
inline bool loadAndWait(QWebView* view, const QUrl& url, int timeoutMs = 10000)
{
    QSignalSpy finished(view, SIGNAL(loadFinished(bool)));
    view->load(url);
    return finished.wait(timeoutMs) && finished.last().at(0).toBool();
}

// Runs the event loop until widget is shown, at most timeoutMs.
inline bool waitUntilShown(QWidget* widget, int timeoutMs = 10000)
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
