#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QWebPage;

// What a user of the sync window would see wrong in its page, judged from
// the real engine's geometry: a text cut off by a box that clips it or by
// the window's edge, a text running out of its button or into another
// control or text, and two controls on top of each other. A text hidden
// under a panel that covers it counts as not shown. Also the page as drawn
// at the view's size, and how much of a text's box its glyphs cover (a text
// drawn in a font without its glyphs leaves its box blank). GUI thread only.
class PageLayoutCheck
{
public:
    struct ShownText {
        QString text;
        QRect box;  // the part of the text's line box that is shown
    };

    struct Result {
        QStringList problems;
        QList<ShownText> texts;
    };

    static Result inspect(QWebPage& page);
    // The page's frame drawn into an image of the view's size.
    static QImage render(QWebPage& page);
    // Saves the picture as <name>.png in the folder "screenshots" beside the
    // test program; whether it was saved.
    static bool savePicture(const QImage& picture, const QString& name);
    // The share (0 to 1) of the box's pixels that differ clearly from the
    // box's most common colour: the ink of the text drawn there.
    static double inkShare(const QImage& image, const QRect& box);
};
