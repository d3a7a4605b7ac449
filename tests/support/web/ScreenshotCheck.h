#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

#include "support/hang_limit.hpp"

class QWebFrame;
class QWebPage;

// Judges a picture of a page as a user would look at it: a picture of one
// colour shows nothing, and each element that its state must show (the
// device picture, a dialog's text) leaves ink in its box. Also waits, before
// the picture is taken, until what the page draws has arrived: its style
// sheets, its pictures (img elements and background pictures, style sheets'
// and inline) and its web fonts. GUI thread only.
class ScreenshotCheck
{
public:
    // An element the picture must show: a CSS selector (its first drawn
    // match counts) and its box in the picture, found by boxesIn().
    struct Shown {
        QString selector;
        QRect box;
    };

    struct Taken {
        QImage picture;
        QStringList problems;
    };

    // A script for the page: true once its style sheets, pictures and web
    // fonts have arrived (pictures that failed count as arrived: the ink
    // check judges what they left).
    static QString loadedScript();
    // Runs the event loop until loadedScript() holds, judged again on each
    // repaint and each finished request of the page, at most limitMs; its last answer.
    static bool waitForLoaded(QWebPage& page, int limitMs = test_limits::kHangLimitMs);
    // Waits in the same way, at most limitMs, until the page has loaded and
    // a picture that grab() takes of it shows the elements of the selectors
    // (a page's script may still be choosing a picture); the last picture
    // and what is wrong with it.
    static Taken take(QWebPage& page, const std::function<QImage()>& grab, const QStringList& shown,
                      int limitMs = test_limits::kHangLimitMs);

    // The boxes of the selectors' first drawn elements in the frame's view
    // (an empty box for a selector with none).
    static QList<Shown> boxesIn(QWebFrame* frame, const QStringList& selectors);
    // What is wrong with the picture: empty when it is not of one colour and
    // every element's box holds pixels unlike the picture's ground (its
    // most common colour).
    static QStringList problems(const QImage& picture, const QList<Shown>& elements);
    // Both: the frame's elements judged in its picture.
    static QStringList problems(const QImage& picture, QWebFrame* frame, const QStringList& selectors);

    // The share (0 to 1) of the box's pixels that differ clearly from the
    // box's most common colour: the ink drawn there.
    static double inkShare(const QImage& image, const QRect& box);

private:
    static bool waitUntil(QWebPage& page, const std::function<bool()>& done, int limitMs);
    static QRgb mostCommonColour(const QImage& image, const QRect& box);
    // The share of the box's pixels clearly unlike the colour.
    static double shareUnlike(const QImage& image, const QRect& box, QRgb colour);
};
