/*
 * Decides when a web view's page has settled by running two scripts in its main frame, and reports
 * through SIGNAL_done. watch() connects repaints, page loads and finished network replies to
 * SLOT_check, arms a single-shot limit and schedules a first check. finish() clears _watching,
 * stops the limit and drops those connections, so the guarded slots end a watch at most once.
 * waitForSettled() wraps one watch in a nested event loop.
 */
#include "PageSettleWatch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include "support/web/ScreenshotCheck.h"

namespace {

// The page counts as settled only when it is fully loaded with jQuery present, no animation runs
// apart from the two excepted elements, the header text and content exist, and the instruction
// text is non-empty whenever it is visible.
const char* const kSettled =
    "(function () {"
    "  if (document.readyState !== 'complete' || typeof $ !== 'function') return false;"
    "  if ($(':animated').not('#progress, #connect_usb_comp').length > 0) return false;"
    "  if ($.trim($('#index_header').text()) === '' || $('#pageContent').children().length === 0) return false;"
    "  var instruction = $('#pageInstrText');"
    "  return !instruction.is(':visible') || $.trim(instruction.text()) !== '';"
    "})()";

}  // namespace

PageSettleWatch::PageSettleWatch(QObject* parent) : QObject(parent)
{
    _limit.setSingleShot(true);
    connect(&_limit, &QTimer::timeout, this, &PageSettleWatch::SLOT_limitReached);
}

void PageSettleWatch::watch(QWidget* view, int limitMs)
{
    // A view that is not a web view finishes with false inside watch() itself, leaving _watching
    // false for waitForSettled to see.
    _view = qobject_cast<QWebView*>(view);
    _watching = true;
    if (!_view) {
        finish(false);
        return;
    }
    // Queued: judged once the script that changed the page has returned.
    connect(_view->page(), &QWebPage::repaintRequested, this, &PageSettleWatch::SLOT_check, Qt::QueuedConnection);
    connect(_view->page(), &QWebPage::loadFinished, this, &PageSettleWatch::SLOT_check, Qt::QueuedConnection);
    connect(_view->page()->networkAccessManager(), &QNetworkAccessManager::finished, this, &PageSettleWatch::SLOT_check,
            Qt::QueuedConnection);
    _limit.start(limitMs);
    // A page that has settled already repaints no more.
    QTimer::singleShot(0, this, &PageSettleWatch::SLOT_check);
}

bool PageSettleWatch::waitForSettled(QWidget* view, int limitMs)
{
    PageSettleWatch watch;
    QEventLoop loop;
    bool result = false;
    connect(&watch, &PageSettleWatch::SIGNAL_done, &loop, [&](bool settled) {
        result = settled;
        loop.quit();
    });
    watch.watch(view, limitMs);
    // A watch that already finished inside watch() has emitted its signal, so entering the loop
    // then would wait with nothing left to end it.
    if (watch._watching)
        loop.exec();
    return result;
}

bool PageSettleWatch::settled() const
{
    // QPointer turns a destroyed view into null, so a view that is gone is judged not settled.
    QWebFrame* frame = _view ? _view->page()->mainFrame() : nullptr;
    // Both scripts must return true; ScreenshotCheck's script only runs when the first one did.
    return frame && frame->evaluateJavaScript(QString::fromLatin1(kSettled)).toBool()
        && frame->evaluateJavaScript(ScreenshotCheck::loadedScript()).toBool();
}

void PageSettleWatch::SLOT_check()
{
    if (!_watching)
        return;
    // A view destroyed after watch() began ends the watch with false at the next check.
    if (!_view)
        finish(false);
    else if (settled())
        finish(true);
}

void PageSettleWatch::SLOT_limitReached()
{
    if (_watching)
        finish(settled());
}

void PageSettleWatch::finish(bool settled)
{
    _watching = false;
    _limit.stop();
    if (_view) {
        // Only this object's connections from the page and its network manager are dropped; when
        // the view is already gone this step is skipped.
        disconnect(_view->page(), nullptr, this, nullptr);
        disconnect(_view->page()->networkAccessManager(), nullptr, this, nullptr);
    }
    emit SIGNAL_done(settled);
}
