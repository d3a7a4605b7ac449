/*
 * Asks the page's scripts for its size and margins and combines them into a window size, with
 * fallbacks at each step.
 */
#include "PageMetrics.h"

#include <QWebFrame>
#include <algorithm>

QSize PageMetrics::windowSize(QWebFrame* frame)
{
    const int minWidth = number(frame, QStringLiteral("minW()"));
    const int minHeight = number(frame, QStringLiteral("minH()"));
    int width = number(frame, QStringLiteral("$('#mainpage').width()"));
    int height = number(frame, QStringLiteral("$('#mainpage').height()"));
    const int marginTop = pixels(frame, QStringLiteral("$('#mainpage').css('margin-top')"));
    const int paddingTop = pixels(frame, QStringLiteral("$('#mainpage').css('padding-top')"));
    int margin = paddingTop + marginTop;
    // When jQuery reports a zero width or height, all three values are read again from the DOM,
    // the margin included.
    if (width == 0 || height == 0) {
        width = number(frame, QStringLiteral("document.getElementById('mainpage').offsetWidth"));
        height = number(frame, QStringLiteral("document.getElementById('mainpage').offsetHeight"));
        margin = number(frame, QStringLiteral("document.getElementById('mainpage').style.marginTop"));
    }
    // For example, a block 500 wide with minW() 550 and a top margin plus padding of 15 gives a
    // width of 550 + 2 × 15 = 580.
    width = std::max(width, minWidth);
    height = std::max(height, minHeight);
    // This runs after the minimum is applied, so the fallback is used only when both block and
    // minimum are zero or negative.
    if (width <= 0)
        width = kFallbackWidth;
    if (height <= 0)
        height = kFallbackHeight;
    return QSize(width + 2 * margin, height + 2 * margin);
}

int PageMetrics::number(QWebFrame* frame, const QString& script)
{
    return frame->evaluateJavaScript(script).toInt();
}

// A CSS length such as "10px" as a whole number; anything else is 0.
int PageMetrics::pixels(QWebFrame* frame, const QString& script)
{
    // "12px" gives 12. Text such as "1.5em" does not parse as a base-10 integer and gives 0.
    return frame->evaluateJavaScript(script).toString().remove(QStringLiteral("px")).toInt(nullptr, 10);
}
