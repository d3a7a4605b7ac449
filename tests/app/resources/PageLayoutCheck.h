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
// control or text, two controls on top of each other, and a box that has
// to scroll to show what it holds (but a drop-down's list). A text hidden
// under a panel that covers it counts as not shown. Also the page as drawn
// at the view's size, and where a label's glyphs fall against its box.
// GUI thread only.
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
    // Each drawn element of the selector whose text's glyphs, drawn with
    // nothing clipping them, reach beyond the element's box: a label that
    // loses strokes to its tab or button.
    static QStringList glyphsOutside(QWebPage& page, const QString& selector);
    // The box of the pixels that differ clearly between the two pictures,
    // within area.
    static QRect differingBox(const QImage& a, const QImage& b, const QRect& area);
};
