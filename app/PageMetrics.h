#pragma once
#include <QSize>
#include <QString>

class QWebFrame;

// The size a page asks its window for, read from the page itself: its
// minimum (minW(), minH()) and its "#mainpage" block (jQuery width and
// height, top margin and padding; the DOM's offset sizes and inline top
// margin when jQuery gives a zero width or height). The window gets the
// larger of block and minimum plus the margin on each side; a page that
// tells nothing gets 550 by 430. Values that are not numbers count as 0.
// GUI thread only.
class PageMetrics {
public:
    static QSize windowSize(QWebFrame* frame);

    static const int kFallbackWidth = 550;
    static const int kFallbackHeight = 430;

private:
    static int number(QWebFrame* frame, const QString& script);
    static int pixels(QWebFrame* frame, const QString& script);
};
