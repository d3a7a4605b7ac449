/*
 * Judges a web page's screenshot. The kLoaded script, run in the page, tells whether its style
 * sheets, pictures and web fonts have arrived. Then a picture is grabbed and checked: it must not
 * be one colour, and each named element's box, measured by kBoxes, must hold enough pixels unlike
 * the picture's most common colour. take() repeats the grab and the checks at each repaint or
 * finished reply until no problem remains or the limit passes, and returns the last picture with
 * its problems.
 */
#include "ScreenshotCheck.h"

#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>
#include <cstdlib>

namespace {

// Below this share of clearly different pixels a picture is of one colour
// (a page's one short line of text leaves more).
constexpr double kLeastPictureInk = 0.002;
// Below this share an element's box shows nothing of it.
constexpr double kLeastElementInk = 0.01;
// Pixels further than this (the sum over red, green and blue) from the most
// common colour are ink; a page's soft background gradient stays below it.
constexpr int kInkDistance = 96;

// Pictures are probed through an image of the same address, which the
// engine's cache answers as it answers the page's own. A web font has
// arrived once a canvas measures a text in it differently from the fallback.
const char* const kLoaded = R"JS(
(function () {
  if (document.readyState !== 'complete') return false;
  // A link given a new address keeps its old sheet until the new one has
  // arrived; meanwhile the engine draws nothing.
  var links = document.querySelectorAll('link[rel~="stylesheet"]');
  for (var i = 0; i < links.length; ++i)
    if (!links[i].sheet || links[i].sheet.href !== links[i].href) return false;
  var probes = window.screenshotCheckProbes || (window.screenshotCheckProbes = {});
  function arrived(address) {
    if (!probes[address]) {
      probes[address] = new Image();
      probes[address].src = address;
    }
    return probes[address].complete;
  }
  var faces = {};
  Array.prototype.forEach.call(document.styleSheets, function (sheet) {
    var rules = [];
    try { rules = sheet.cssRules || []; } catch (e) {}
    Array.prototype.forEach.call(rules, function (rule) {
      if (rule.type === 5) faces[rule.style.getPropertyValue('font-family').replace(/["']/g, '').trim()] = true;
    });
  });
  var measured = {};
  function faceArrived(style) {
    var face = style.fontFamily.split(',')[0].replace(/["']/g, '').trim();
    if (!faces[face]) return true;
    if (!(face in measured)) {
      var pen = document.createElement('canvas').getContext('2d');
      pen.font = style.fontWeight + ' 23px "' + face + '", monospace';
      var own = pen.measureText('HEADER FACE 0123').width;
      pen.font = style.fontWeight + ' 23px monospace';
      measured[face] = own !== pen.measureText('HEADER FACE 0123').width;
    }
    return measured[face];
  }
  var all = document.getElementsByTagName('*');
  for (var j = 0; j < all.length; ++j) {
    var element = all[j];
    if (element.tagName === 'IMG' && element.getAttribute('src') && !element.complete) return false;
    if (element.getClientRects().length === 0) continue;
    var style = getComputedStyle(element);
    // The element's own background and those of its ::before and ::after
    // boxes (a check box's mark).
    var backgrounds = [style, getComputedStyle(element, '::before'), getComputedStyle(element, '::after')]
      .map(function (s) { return s ? s.backgroundImage : ''; }).join(' ');
    var pictures = /url\((['"]?)(.*?)\1\)/g;
    for (var found = pictures.exec(backgrounds); found; found = pictures.exec(backgrounds))
      if (!arrived(found[2])) return false;
    if (/\S/.test(element.textContent) && !faceArrived(style)) return false;
  }
  return true;
})()
)JS";

// For each selector, gives the edges of the first match that has a box, is not hidden and is at
// least one pixel wide and high, or null. All of it comes back as one JSON text, so it crosses to
// C++ as a string. The selectors are passed by appending a call.
const char* const kBoxes = R"JS(
(function (selectors) {
  return JSON.stringify(selectors.map(function (selector) {
    var matches = document.querySelectorAll(selector);
    for (var i = 0; i < matches.length; ++i) {
      var style = getComputedStyle(matches[i]);
      var rect = matches[i].getBoundingClientRect();
      if (matches[i].getClientRects().length && style.visibility !== 'hidden' && rect.width >= 1 && rect.height >= 1)
        return [rect.left, rect.top, rect.right, rect.bottom];
    }
    return null;
  }));
})
)JS";

// Sums the per-channel differences, so the result runs from 0 to 765 and ignores alpha; e.g.
// (255,255,255) against (200,200,200) gives 165, above kInkDistance.
int colourDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Makes text a JavaScript string literal by writing it as a one-element compact JSON array and
// cutting off the brackets, so quotes and backslashes get JSON's escapes.
QString quoted(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

}  // namespace

QString ScreenshotCheck::loadedScript()
{
    return QString::fromUtf8(kLoaded);
}

bool ScreenshotCheck::waitForLoaded(QWebPage& page, int limitMs)
{
    return waitUntil(page, [&page] { return page.mainFrame()->evaluateJavaScript(loadedScript()).toBool(); }, limitMs);
}

ScreenshotCheck::Taken ScreenshotCheck::take(QWebPage& page, const std::function<QImage()>& grab,
                                             const QStringList& shown, int limitMs)
{
    Taken taken;
    // Each attempt checks loading first, and on failure keeps only that problem. If the limit
    // passes, the caller sees the last attempt's picture and problems.
    waitUntil(page, [&] {
        if (!page.mainFrame()->evaluateJavaScript(loadedScript()).toBool()) {
            taken.problems = QStringList{QStringLiteral("the page's style sheets, pictures or fonts have not arrived")};
            return false;
        }
        taken.picture = grab();
        taken.problems = problems(taken.picture, page.mainFrame(), shown);
        return taken.problems.isEmpty();
    }, limitMs);
    return taken;
}

bool ScreenshotCheck::waitUntil(QWebPage& page, const std::function<bool()>& done, int limitMs)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Queued: judged once the engine has handled what arrived.
    QObject::connect(&page, &QWebPage::repaintRequested, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(page.networkAccessManager(), &QNetworkAccessManager::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    limit.start(limitMs);
    // done() is tried once before any waiting, so a condition already true returns at once. After
    // that it is retried each time the loop quits: on a repaint, a finished reply or the
    // single-shot timer, whose firing also ends the loop.
    bool reached = done();
    while (!reached && limit.isActive()) {
        loop.exec();
        reached = done();
    }
    return reached;
}

QList<ScreenshotCheck::Shown> ScreenshotCheck::boxesIn(QWebFrame* frame, const QStringList& selectors)
{
    QStringList arguments;
    for (const QString& selector : selectors)
        arguments << quoted(selector);
    // Selectors a and #b, for example, become the call ...(["a","#b"]).
    const QString script = QString::fromUtf8(kBoxes) + "([" + arguments.join(',') + "])";
    const QJsonArray boxes = QJsonDocument::fromJson(frame->evaluateJavaScript(script).toString().toUtf8()).array();
    QList<Shown> shown;
    for (int i = 0; i < selectors.size(); ++i) {
        const QJsonArray edges = boxes.at(i).toArray();
        // A selector with no visible match gets null rather than four numbers and keeps a null
        // QRect, which problems() reports as not in the picture.
        QRect box;
        if (edges.size() == 4)
            box = QRect(QPoint(int(edges.at(0).toDouble()), int(edges.at(1).toDouble())),
                        QPoint(int(edges.at(2).toDouble()) - 1, int(edges.at(3).toDouble()) - 1));
        shown.append({selectors.at(i), box});
    }
    return shown;
}

QStringList ScreenshotCheck::problems(const QImage& picture, const QList<Shown>& elements)
{
    QStringList found;
    // A null picture, or one whose ink is under kLeastPictureInk, ends the check with this one
    // problem, since element checks against a single colour would say nothing.
    if (picture.isNull() || inkShare(picture, picture.rect()) < kLeastPictureInk)
        return {QStringLiteral("the picture is blank: one colour")};
    // An element shows where it differs from the page's ground.
    const QRgb ground = mostCommonColour(picture, picture.rect());
    // The ground comes from the whole picture, not from each box, so an element filled with one
    // solid colour of its own still counts as shown.
    for (const Shown& element : elements) {
        if (element.box.intersected(picture.rect()).isEmpty())
            found << element.selector + QStringLiteral(" is not in the picture");
        else if (shareUnlike(picture, element.box, ground) < kLeastElementInk)
            found << element.selector + QStringLiteral(" is blank in the picture");
    }
    return found;
}

QStringList ScreenshotCheck::problems(const QImage& picture, QWebFrame* frame, const QStringList& selectors)
{
    return problems(picture, boxesIn(frame, selectors));
}

double ScreenshotCheck::inkShare(const QImage& image, const QRect& box)
{
    // The share of pixels unlike the box's own most common colour, e.g. 30 ink pixels in a 100 by
    // 100 box give 0.003.
    return shareUnlike(image, box, mostCommonColour(image, box));
}

QRgb ScreenshotCheck::mostCommonColour(const QImage& image, const QRect& box)
{
    // Only the part of box inside the image is counted; an area outside it leaves counts empty and
    // returns 0.
    const QRect area = box.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb found = 0;
    int most = 0;
    // Only a strictly larger count replaces the current one, so a tie goes to whichever colour the
    // hash yields first.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            found = it.key();
        }
    return found;
}

double ScreenshotCheck::shareUnlike(const QImage& image, const QRect& box, QRgb colour)
{
    const QRect area = box.intersected(image.rect());
    if (area.isEmpty())
        return 0;
    qint64 unlike = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            unlike += colourDistance(image.pixel(x, y), colour) > kInkDistance ? 1 : 0;
    // The count is divided by the clipped area, so a box half outside the image is judged on its
    // visible half alone.
    return double(unlike) / double(area.width()) / double(area.height());
}
