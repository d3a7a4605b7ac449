/*
 * Finds layout problems in a QWebPage for tests, in two ways. inspect runs a script in the main
 * frame that judges the DOM's boxes: boxes that must scroll, controls cut off, covered or
 * overlapping, texts running out of or into controls or each other, button looks on part of a
 * button, and button labels off centre or pale; it also returns the visible box of each shown line
 * of text. glyphsOutside instead compares pixels: for each element matching a selector it renders
 * the page with the element's text shown and made transparent, and reports where the differing
 * pixels reach past or touch the element's box. Its probe script saves, changes and restores style
 * attributes through a page global, so each open step must be followed by restore before the next
 * element.
 */
#include "PageLayoutCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QWebFrame>
#include <QWebPage>
#include <cstdlib>

namespace {

// Runs in the page. A text is judged by the band of its line boxes that its
// glyphs fill. A text counts as shown where the topmost element at the
// middle of its visible part is the text's own element (or inside it); a
// control where the same holds at its middle. Boxes clip up to the first
// one that scrolls: what lies beyond a scrolling box can be scrolled to,
// but a box that has to scroll is a problem of its own.
const char* const kInspect = R"JS(
(function () {
  var windowBox = { l: 0, t: 0, r: window.innerWidth, b: window.innerHeight };
  var problems = [];
  function box(rect) { return { l: rect.left, t: rect.top, r: rect.right, b: rect.bottom }; }
  function cut(a, b) { return { l: Math.max(a.l, b.l), t: Math.max(a.t, b.t), r: Math.min(a.r, b.r), b: Math.min(a.b, b.b) }; }
  function empty(a) { return a.r - a.l < 1 || a.b - a.t < 1; }
  function within(a, b) { return a.l >= b.l - 1 && a.t >= b.t - 1 && a.r <= b.r + 1 && a.b <= b.b + 1; }
  function overlap(a, b, margin) {
    return Math.min(a.r, b.r) - Math.max(a.l, b.l) > margin && Math.min(a.b, b.b) - Math.max(a.t, b.t) > margin;
  }
  // A line box holds the font's whole ascent and descent; its glyphs keep
  // clear of the outer eighth at the top and bottom.
  function glyphBand(line) {
    var clear = (line.b - line.t) / 8;
    return { l: line.l, t: line.t + clear, r: line.r, b: line.b - clear };
  }
  function related(a, b) { return a === b || a.contains(b) || b.contains(a); }
  function name(element) {
    if (!element.nodeType) return String(element);
    var parts = [];
    for (var e = element; e && e.nodeType === 1 && parts.length < 3; e = e.parentElement) {
      var classes = typeof e.className === "string" ? e.className.trim() : "";
      parts.unshift(e.id ? "#" + e.id : e.tagName.toLowerCase() + (classes ? "." + classes.split(/\s+/).join(".") : ""));
      if (e.id) break;
    }
    return parts.join(" > ");
  }
  function drawn(element) {
    for (var e = element; e && e.nodeType === 1; e = e.parentElement) {
      var style = getComputedStyle(e);
      if (style.display === "none" || style.visibility === "hidden" || Number(style.opacity) === 0) return false;
    }
    return true;
  }
  function clipsOf(element) {
    var found = [];
    for (var e = element; e && e !== document.documentElement; e = e.parentElement) {
      var style = getComputedStyle(e);
      var flow = style.overflowX + " " + style.overflowY;
      var scrolls = /auto|scroll/.test(flow);
      if (scrolls || /hidden/.test(flow)) found.push({ element: e, box: box(e.getBoundingClientRect()), scrolls: scrolls });
      if (scrolls) break;
    }
    return found;
  }
  // The visible part of a box, what cut it, if anything, and whether it
  // lies beyond a scrolling box's view (where scrolling brings it).
  function visiblePart(element, whole) {
    var seen = whole;
    var cutBy = null;
    var scrolledAway = false;
    clipsOf(element).forEach(function (clip) {
      if (!clip.scrolls && !cutBy && !within(seen, clip.box)) cutBy = clip.element;
      seen = cut(seen, clip.box);
      if (clip.scrolls && empty(seen)) scrolledAway = true;
    });
    if (!cutBy && !scrolledAway && !within(seen, windowBox)) cutBy = "the window's edge";
    return { box: cut(seen, windowBox), cutBy: cutBy, scrolledAway: scrolledAway };
  }
  function shownAt(element, part) {
    var top = document.elementFromPoint((part.l + part.r) / 2, (part.t + part.b) / 2);
    return !!top && related(top, element);
  }

  // A box that scrolls hides part of what it holds until the user scrolls
  // it: only a list that is meant to scroll (an open drop-down's) may.
  $("*").each(function () {
    if (!drawn(this) || $(this).is(".dropdown")) return;
    var style = getComputedStyle(this);
    var down = /auto|scroll/.test(style.overflowY) && this.scrollHeight > this.clientHeight + 1;
    var across = /auto|scroll/.test(style.overflowX) && this.scrollWidth > this.clientWidth + 1;
    if (down || across)
      problems.push(name(this) + " needs to scroll: it holds " + this.scrollWidth + "x" + this.scrollHeight +
        " px in " + this.clientWidth + "x" + this.clientHeight + " px");
  });

  var controls = [];
  $(".button, #button_synchronize, #button_settings, #settings_button_img, #globalhelp, #kelvologo, .quickHelp," +
    " .tabheader, .wrapper-dropdown, input[type=text], input[type=password], #progressBack").each(function () {
    if (this.id === "pbSynchronize" || !drawn(this)) return;
    var whole = box(this.getBoundingClientRect());
    if (empty(whole)) return;
    var part = visiblePart(this, whole);
    if (empty(part.box) || !shownAt(this, part.box)) return;
    if (part.cutBy) problems.push(name(this) + " is cut off by " + name(part.cutBy));
    var inset = { l: part.box.l + 2, t: part.box.t + 2, r: part.box.r - 2, b: part.box.b - 2 };
    var element = this;
    [[inset.l, inset.t], [inset.r, inset.t], [inset.l, inset.b], [inset.r, inset.b]].forEach(function (corner) {
      var top = document.elementFromPoint(corner[0], corner[1]);
      // The bar's fill lies on its track by design.
      if (top && !related(top, element) && top.id !== "progress")
        problems.push(name(element) + " is partly covered by " + name(top));
    });
    controls.push({ element: this, box: whole });
  });
  controls.forEach(function (a, i) {
    controls.slice(i + 1).forEach(function (b) {
      if (!related(a.element, b.element) && overlap(a.box, b.box, 1))
        problems.push(name(a.element) + " and " + name(b.element) + " overlap");
    });
  });

  var texts = [];
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null, false);
  for (var node = walker.nextNode(); node; node = walker.nextNode()) {
    var parent = node.parentElement;
    if (!/\S/.test(node.nodeValue) || !parent || /^(SCRIPT|STYLE)$/.test(parent.tagName) || !drawn(parent)) continue;
    var text = node.nodeValue.trim();
    var range = document.createRange();
    range.selectNodeContents(node);
    var lines = range.getClientRects();
    for (var i = 0; i < lines.length; ++i) {
      var line = glyphBand(box(lines[i]));
      if (empty(line)) continue;
      var part = visiblePart(parent, line);
      if (empty(part.box)) {
        if (part.scrolledAway) continue;
        problems.push("\"" + text + "\" (" + name(parent) + ") is cut off entirely by " + name(part.cutBy));
        continue;
      }
      if (!shownAt(parent, part.box)) continue;
      if (part.cutBy) problems.push("\"" + text + "\" (" + name(parent) + ") is cut off by " + name(part.cutBy));
      texts.push({ node: node, parent: parent, text: text, line: line, seen: part.box });
    }
  }
  // A button's look (plain, default, disabled) colours the whole button:
  // the element that carries the mark covers it.
  $(".buttonDefaultAction, .buttonDisabled").each(function () {
    var button = $(this).closest(".button")[0] || this;
    if (!drawn(this) || empty(box(button.getBoundingClientRect()))) return;
    var marked = box(this.getBoundingClientRect());
    var whole = box(button.getBoundingClientRect());
    if (!within(whole, marked) || whole.b - whole.t < 40)
      problems.push(name(this) + " carries its button's look on " + Math.round(marked.r - marked.l) + "x" +
        Math.round(marked.b - marked.t) + " px, not on the whole button");
  });
  function rgb(colour) {
    var parts = /rgba?\(([\d.]+), *([\d.]+), *([\d.]+)(?:, *([\d.]+))?\)/.exec(colour);
    return parts ? { r: +parts[1], g: +parts[2], b: +parts[3], a: parts[4] === undefined ? 1 : +parts[4] } : null;
  }
  function luminance(c) {
    var channel = function (v) { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
  }
  function backgroundOf(element) {
    for (var e = element; e && e.nodeType === 1; e = e.parentElement) {
      var colour = rgb(getComputedStyle(e).backgroundColor);
      if (colour && colour.a > 0) return colour;
    }
    return { r: 255, g: 255, b: 255, a: 1 };
  }
  // A button's label: centred and legible on the button.
  function judgeLabel(t, button) {
    var middle = (t.line.l + t.line.r) / 2;
    // The engine measures a capitalised text by its own letters: "ß" drawn as "SS" is not measured.
    var measured = t.text.toUpperCase().length === t.text.length;
    if (measured && Math.abs(middle - (button.box.l + button.box.r) / 2) > 3)
      problems.push("\"" + t.text + "\" is not centred in " + name(button.element));
    var text = luminance(rgb(getComputedStyle(t.parent).color));
    var ground = luminance(backgroundOf(t.parent));
    var contrast = (Math.max(text, ground) + 0.05) / (Math.min(text, ground) + 0.05);
    if (contrast < 3) problems.push("\"" + t.text + "\" is pale on " + name(button.element) + " (contrast " +
      contrast.toFixed(1) + ")");
  }
  texts.forEach(function (t) {
    controls.forEach(function (c) {
      if (c.element.contains(t.parent)) {
        if (!within(t.line, c.box)) problems.push("\"" + t.text + "\" runs out of " + name(c.element));
        if ($(c.element).is(".button, #button_synchronize, #button_settings")) judgeLabel(t, c);
      } else if (!t.parent.contains(c.element) && overlap(t.seen, c.box, 1)) {
        problems.push("\"" + t.text + "\" (" + name(t.parent) + ") runs into " + name(c.element));
      }
    });
  });
  texts.forEach(function (a, i) {
    texts.slice(i + 1).forEach(function (b) {
      if (a.node !== b.node && overlap(a.seen, b.seen, 2))
        problems.push("\"" + a.text + "\" (" + name(a.parent) + ") and \"" + b.text + "\" (" + name(b.parent) + ") overlap");
    });
  });
  return JSON.stringify({
    problems: problems,
    texts: texts.map(function (t) { return { text: t.text, l: t.seen.l, t: t.seen.t, r: t.seen.r, b: t.seen.b }; })
  });
})()
)JS";

// Steps of the glyph measure for the index-th element of a selector:
// "count"; "open" (its own clip lifted, its box and text given; lifting the
// clip may move the box, whose inside stays as it was); "hide" (its text
// drawn in no colour); "restore" (its styles as they were).
const char* const kGlyphProbe = R"JS(
(function (selector, index, step) {
  var all = document.querySelectorAll(selector);
  if (step === 'count') return JSON.stringify({ count: all.length });
  var element = all[index];
  var touched = [element].concat(Array.prototype.slice.call(element.querySelectorAll('*')));
  if (step === 'open') {
    window.glyphProbeSaved = touched.map(function (e) { return e.getAttribute('style'); });
    var rect = element.getBoundingClientRect();
    var style = getComputedStyle(element);
    if (!element.getClientRects().length || style.visibility === 'hidden' || !/\S/.test(element.textContent))
      return JSON.stringify({});
    element.style.setProperty('overflow', 'visible', 'important');
    rect = element.getBoundingClientRect();
    var name = element.id ? '#' + element.id
                          : element.tagName.toLowerCase() + '.' + element.className.trim().split(/\s+/).join('.');
    return JSON.stringify({ l: rect.left, t: rect.top, r: rect.right, b: rect.bottom,
                            text: $.trim(element.textContent), name: name });
  }
  if (step === 'hide') {
    touched.forEach(function (e) {
      e.style.setProperty('color', 'transparent', 'important');
      e.style.setProperty('text-shadow', 'none', 'important');
    });
    return '{}';
  }
  touched.forEach(function (e, i) {
    var saved = window.glyphProbeSaved[i];
    if (saved === null) e.removeAttribute('style'); else e.setAttribute('style', saved);
  });
  return '{}';
})
)JS";

// A glyph that touches its box's edge reads as cut off there.
constexpr int kGlyphClearance = 2;
// Pixels of a glyph's body, not the faint edge of its smoothing.
constexpr int kGlyphInkDistance = 96;

// Sum of the red, green and blue differences, alpha ignored, from 0 to 765; white against
// (200,200,200) gives 165, above kGlyphInkDistance and so ink, while a smoothing edge at
// (230,230,230) gives 75 and is not.
int colourDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

}  // namespace

// The script trims each line box by an eighth at top and bottom, judges a text or control only
// where elementFromPoint at the middle of its visible part hits it or a relative, clips only up to
// the first scrolling ancestor so content scrolled away is not reported, and wants button labels
// centred within 3 px with a contrast ratio of at least 3.
PageLayoutCheck::Result PageLayoutCheck::inspect(QWebPage& page)
{
    // A result that is not a JSON object, such as when the script throws, parses to an empty
    // object, which the next check catches.
    const QJsonObject found =
        QJsonDocument::fromJson(page.mainFrame()->evaluateJavaScript(kInspect).toString().toUtf8()).object();
    Result result;
    // Reported as a problem rather than an empty list, so a test that expects no problems fails
    // when the check never ran.
    if (!found.contains("problems")) {
        result.problems.append("the layout check did not run in the page");
        return result;
    }
    for (const QJsonValue& problem : found.value("problems").toArray())
        result.problems.append(problem.toString());
    for (const QJsonValue& value : found.value("texts").toArray()) {
        const QJsonObject text = value.toObject();
        // The script gives fractional edges with right and bottom exclusive; truncating and
        // subtracting 1 gives QRect's inclusive edges, so l 10.7 and r 50.2 become left 10, right
        // 49, width 40.
        const QRect box(QPoint(int(text.value("l").toDouble()), int(text.value("t").toDouble())),
                        QPoint(int(text.value("r").toDouble()) - 1, int(text.value("b").toDouble()) - 1));
        result.texts.append({text.value("text").toString(), box});
    }
    return result;
}

QImage PageLayoutCheck::render(QWebPage& page)
{
    // A new QImage's pixels are uninitialised; filling with white makes areas the frame leaves
    // unpainted read as white in pixel comparisons.
    QImage image(page.viewportSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    page.mainFrame()->render(&painter);
    return image;
}

bool PageLayoutCheck::savePicture(const QImage& picture, const QString& name)
{
    // The folder lies beside the executable; mkpath also succeeds if it already exists, the format
    // follows the .png suffix, and a failed mkpath skips the save and returns false.
    const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
    return QDir().mkpath(folder) && picture.save(folder + "/" + name + ".png");
}

QStringList PageLayoutCheck::glyphsOutside(QWebPage& page, const QString& selector)
{
    QWebFrame* frame = page.mainFrame();
    // The selector is JSON-encoded as a one-element array and the brackets are cut off, leaving a
    // quoted and escaped string literal: .label becomes ".label", so quotes or backslashes in it
    // cannot break the call.
    const QString quoted =
        QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    // Each step evaluates the probe function with the selector, index and step name and parses its
    // JSON answer; every step queries the selector again, so the matching elements must not change
    // between steps.
    const auto step = [&](int index, const char* what) {
        const QString call = QString::fromUtf8(kGlyphProbe) + "(%1, %2, '%3')";
        const QVariant answer = frame->evaluateJavaScript(call.arg(quoted).arg(index).arg(what));
        return QJsonDocument::fromJson(answer.toString().toUtf8()).object();
    };
    QStringList problems;
    // A missing count reads as 0, leaving the loop empty and the list of problems empty.
    const int count = step(0, "count").value("count").toInt();
    for (int index = 0; index < count; ++index) {
        // open saves the style attributes of the element and its descendants, then answers {} for
        // an element without client rects, hidden, or with only whitespace text; otherwise it
        // lifts the element's clip and gives its box, text and name.
        const QJsonObject opened = step(index, "open");
        if (!opened.contains("l")) {
            // open saved the styles in this case too, so restore still runs before the next
            // element's open overwrites the saved list.
            step(index, "restore");
            continue;
        }
        // Rounded, unlike inspect's truncation, and measured after the clip was lifted, since
        // lifting it may move the box.
        const QRect box(QPoint(qRound(opened.value("l").toDouble()), qRound(opened.value("t").toDouble())),
                        QPoint(qRound(opened.value("r").toDouble()) - 1, qRound(opened.value("b").toDouble()) - 1));
        // The two renders differ only in the element's text colour and shadow, so differing pixels
        // are its glyphs; restoring before the next element keeps the hidden text out of later
        // renders.
        const QImage shown = render(page);
        step(index, "hide");
        const QImage hidden = render(page);
        step(index, "restore");
        // The search reaches one box height past each side: a box from 10,10 to 109,29 is searched
        // from -10,-10 to 129,49, clipped to the image later, so glyphs spilling farther than that
        // are not seen.
        const int reach = box.height();
        const QRect glyphs = differingBox(shown, hidden, box.adjusted(-reach, -reach, reach, reach));
        // Glyphs must stay inside the box shrunk by 2 px per side; with box edges 10 and 109 the
        // clear span is 12 to 107, so ink at x 108 is reported as touching.
        const QRect clear = box.adjusted(kGlyphClearance, kGlyphClearance, -kGlyphClearance, -kGlyphClearance);
        // No differing pixel at all, for example text drawn off screen, passes silently.
        if (glyphs.isEmpty() || clear.contains(glyphs))
            continue;
        problems << QStringLiteral("the glyphs of \"%1\" (%2) reach beyond its box or touch its edge:"
                                   " glyphs %3,%4 to %5,%6, box %7,%8 to %9,%10")
                        .arg(opened.value("text").toString(), opened.value("name").toString())
                        .arg(glyphs.left()).arg(glyphs.top()).arg(glyphs.right()).arg(glyphs.bottom())
                        .arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom());
    }
    return problems;
}

// Bounding box of the pixels whose colours differ by more than kGlyphInkDistance inside the area;
// a null QRect when none do, and |= on a null rect yields the other rect, so found starts from the
// first such pixel.
QRect PageLayoutCheck::differingBox(const QImage& a, const QImage& b, const QRect& area)
{
    // Clipped to both images so pixel() never reads outside either; for images of different sizes
    // only the common part is compared.
    const QRect within = area.intersected(a.rect()).intersected(b.rect());
    QRect found;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (colourDistance(a.pixel(x, y), b.pixel(x, y)) > kGlyphInkDistance)
                found |= QRect(x, y, 1, 1);
    return found;
}
