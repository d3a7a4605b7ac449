/*
 * Loads pages into the bridge's web view and keeps the window's dialog state. SLOT_startByLoading
 * picks that state from the address and the chosen device, shows the view, and keeps the offline
 * dialog's content for the page to read back through the getters. It then arms the single-shot
 * page-load timer and starts the load. When the timer fires, it first stops a load still marked
 * running and then clears both request timers; SLOT_loadFinnished clears that mark. A logo and an
 * animated frame label are built once over the view and later only shown or hidden.
 */
#include <QLabel>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebFrame>

#include "ConnectionChain.h"
#include "JsObject.h"
#include "Logger.h"
#include "OstrelMovie.h"
#include "PageBridgeRules.h"
#include "WebView.h"

using VantorLib::Logger;
using namespace VantorGlobals::SyncState;

// Page loading, the dialog state of the window, the waiting animation, the
// page-load time limit, and publishing the bridge and the state names to
// every page.

namespace {

// An address with this prefix is a resource page: it loads as the offline dialog, straight from
// its address, not below the content base address.
const QString kOfflineScheme = QStringLiteral("qrc:");
// Compared with the main frame's whole HTML, so the waiting animation starts only while the frame
// still holds nothing.
const QString kEmptyPage = QStringLiteral("<html><head></head><body></body></html>");
const QString kLogoImage = QStringLiteral(":/resources/img/corvane.png");
const QString kWaitingImages = QStringLiteral(":/resources/img/waiting/waiting.png");
const int kAnimationLabelHeight = 80;
// The logo label's height is the view's height divided by this; a 540-pixel-high view gives a
// 300-pixel logo label above the 80-pixel animation label.
const double kLogoHeightDivisor = 1.8;

// "'Key':'value'" of every key of the enumeration, in its order, joined by ",".
QString namesAndValues(const QMetaEnum& enumeration)
{
    // Keys A=0 and B=2 give "'A':'0','B':'2'": the values reach the script quoted, as strings.
    QStringList pairs;
    for (int i = 0; i < enumeration.keyCount(); ++i)
        pairs.append(QStringLiteral("'%1':'%2'").arg(QLatin1String(enumeration.key(i))).arg(enumeration.value(i)));
    return pairs.join(QLatin1Char(','));
}

QMetaEnum syncStateEnum(const char* name)
{
    const QMetaObject& meta = VantorGlobals::SyncState::staticMetaObject;
    // A name that is not an enumerator of SyncState gives index -1 and an invalid QMetaEnum with
    // no keys, so the published object is empty.
    return meta.enumerator(meta.indexOfEnumerator(name));
}

}  // namespace

void JsObject::SLOT_startByLoading(QString htmlFileName, QString contentHtmlName, QStringList contentTextIds,
                                   QString dialogButtons, QString executeScript)
{
    if (htmlFileName.startsWith(kOfflineScheme)) {
        _dialogState = OfflineDialog;
    } else {
        Logger::write(QStringLiteral("Start loading dialog..."));
        // An empty "tcdeviceid" means no device is chosen yet, so the device list shows; any id
        // means the sync dialog.
        _dialogState = SLOT_getVariable(QStringLiteral("tcdeviceid")).isEmpty() ? DeviceListDialog : SyncDialog;
    }
    emit SIGNAL_showDialog(_webView);
    if (_webView && htmlFileName.contains(QLatin1String("index.html")) && mainFrame()->toHtml() == kEmptyPage)
        SLOT_runWaitAnimation();
    // Stored even when the view is null below, so the getters always return the content of the
    // latest call.
    _offlineDialogPage = contentHtmlName;
    _offlineDialogTextIds = contentTextIds;
    _offlineDialogButtons = dialogButtons;
    _offlineDialogScript = executeScript;
    // Runs before the proxy is read below, so the logged proxy is the one after the reset.
    SLOT_resetProxy();
    if (!_webView) {
        Logger::write(QStringLiteral(" ERROR: WebView was null"));
        return;
    }
    const QNetworkProxy proxy = _webView->page()->networkAccessManager()->proxy();
    // Armed before the load starts; each call restarts the count from _pageLoadTimeLimitMs.
    startWebRequestTimer();
    if (_dialogState != OfflineDialog) {
        Logger::write(QStringLiteral("With proxy: %1:%2/%3")
                          .arg(proxy.hostName(), QString::number(proxy.port()), htmlFileName));
        // A base address B and the name "index.html" give "B/index.html".
        const QUrl address(QStringLiteral("%1/%2").arg(_contentBaseAddress, htmlFileName));
        _webView->load(QNetworkRequest(address), QNetworkAccessManager::GetOperation, QByteArray());
    } else {
        _webView->load(QUrl(htmlFileName));
    }
    // Set only once the load has been started; SLOT_stopHungPageLoad acts only while it is set.
    _pageLoadRunning = true;
}

bool JsObject::SLOT_isDeviceListDialog()
{
    return _dialogState == DeviceListDialog;
}

bool JsObject::SLOT_isOfflineDialog()
{
    return _dialogState == OfflineDialog;
}

void JsObject::SLOT_setDialogStateOffline()
{
    _dialogState = OfflineDialog;
}

// Nothing calls it.
void JsObject::setDialogState(DialogState state)
{
    _dialogState = state;
}

QString JsObject::SLOT_offlineFileName()
{
    return _offlineDialogPage;
}

QStringList JsObject::SLOT_contentTextIds()
{
    return _offlineDialogTextIds;
}

QString JsObject::SLOT_dialogButtons()
{
    return _offlineDialogButtons;
}

QString JsObject::SLOT_executeScript()
{
    return _offlineDialogScript;
}

void JsObject::SLOT_showDialog(bool visible)
{
    emit SIGNAL_showDialog(visible ? _webView.data() : nullptr);
}

void JsObject::SLOT_putOnTop(bool onTop)
{
    emit SIGNAL_putOnTop(onTop ? _webView.data() : nullptr);
}

void JsObject::SLOT_resync()
{
    emit SIGNAL_resync();
}

// The labels and the movie belong to the web view and go with it.
void JsObject::SLOT_runWaitAnimation()
{
    if (!_webView)
        return;
    // Once both labels exist, later calls only show them again instead of adding a second set of
    // widgets to the view.
    if (_logoLabel && _animationLabel) {
        _logoLabel->show();
        _animationLabel->show();
    } else {
        buildWaitAnimation();
    }
    if (_waitingMovie)
        _waitingMovie->SLOT_startAnimation();
}

// Sizes are those of the web view now; they are not adapted later.
void JsObject::buildWaitAnimation()
{
    // Created without a parent; setLayout at the end hands it to the view.
    auto* layout = new QVBoxLayout(nullptr);
    layout->setContentsMargins(0, 0, 0, 0);
    _logoLabel = new QLabel(_webView);
    _logoLabel->setPixmap(QPixmap(kLogoImage));
    _logoLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    _logoLabel->setFixedSize(_webView->width(), int(_webView->height() / kLogoHeightDivisor));
    _animationLabel = new QLabel(_webView);
    _animationLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _animationLabel->setFixedSize(_webView->width(), kAnimationLabelHeight);
    _waitingMovie = new OstrelMovie(kWaitingImages, _webView);
    _waitingMovie->hide();  // its own label: the frames are shown in the animation label
    if (!connect(_waitingMovie, SIGNAL(SIGNAL_frameChanged(int)), this, SLOT(SLOT_changeFrame(int))))
        Logger::write(QStringLiteral(" ERROR: Could not connect the waiting animation: it stands still."));
    // The current frame is shown at once; later frames arrive through SLOT_changeFrame.
    _animationLabel->setPixmap(_waitingMovie->currentPixmap());
    layout->addWidget(_logoLabel);
    layout->addWidget(_animationLabel);
    _webView->setLayout(layout);
}

void JsObject::SLOT_changeFrame(int)
{
    if (_animationLabel && _waitingMovie)
        _animationLabel->setPixmap(_waitingMovie->currentPixmap());
}

void JsObject::SLOT_stopWaitingAnim()
{
    if (_waitingMovie)
        _waitingMovie->SLOT_stopAnimation();
    if (_animationLabel)
        _animationLabel->hide();
    if (_logoLabel)
        _logoLabel->hide();
}

// A load that has not finished in time is stopped: its aborted reply then
// fails the reply check (SLOT_replyReceived) with the time-out text.
void JsObject::startWebRequestTimer()
{
    // Created once, so the two timeout connections are made once and later calls only restart the
    // timer.
    if (!_webRequestTimer) {
        _webRequestTimer = new QTimer(this);
        _webRequestTimer->setSingleShot(true);
        ConnectionChain chain;
        // Both slots are connected to the same signal and run in the order connected, so a hung
        // load is stopped before SLOT_webTimerEvent clears the timers.
        chain.connect(_webRequestTimer, SIGNAL(timeout()), this, SLOT(SLOT_stopHungPageLoad()))
            .connect(_webRequestTimer, SIGNAL(timeout()), this, SLOT(SLOT_webTimerEvent()));
        if (!chain.ok())
            Logger::write(QStringLiteral(" ERROR: Could not connect the page load timer: a page that does not "
                                         "load is never stopped."));
    }
    // Stopping first restarts the full interval even if an earlier load's count is still running.
    _webRequestTimer->stop();
    _webRequestTimer->setInterval(_pageLoadTimeLimitMs);
    _webRequestTimer->start();
    _webRequestTimerId = _webRequestTimer->timerId();
}

void JsObject::SLOT_stopHungPageLoad()
{
    if (!_pageLoadRunning || !_webView)
        return;
    Logger::write(QStringLiteral("The page did not load within %1 s: its load is stopped.")
                      .arg(_pageLoadTimeLimitMs / 1000.0));
    // Tells SLOT_replyReceived that the web engine is still inside this stop, so the offline
    // dialog it raises is queued until the stop returns.
    _stoppingPageLoad = true;
    _webView->stop();
    _stoppingPageLoad = false;
}

void JsObject::stopRequestTimers()
{
    if (_networkRequestTimer)
        _networkRequestTimer->stop();
    // -1 marks a timer that is not running, for both ids.
    _networkRequestTimerId = -1;
    if (_webRequestTimer)
        _webRequestTimer->stop();
    _webRequestTimerId = -1;
}

void JsObject::SLOT_stopReqTimer()
{
    stopRequestTimers();
}

// The argument is ignored; all three slots clear both timers alike.
void JsObject::SLOT_stopWebReqTimer(int)
{
    stopRequestTimers();
}

void JsObject::SLOT_webTimerEvent()
{
    stopRequestTimers();
}

// Does nothing: the view logs its loads itself.
void JsObject::SLOT_loadStart()
{
}

void JsObject::SLOT_setProgress(int progress)
{
    Logger::write(QStringLiteral("progress: %1").arg(progress));
}

void JsObject::SLOT_loadFinnished(bool status)
{
    // Cleared on success and on failure alike, so a later timeout finds nothing to stop.
    _pageLoadRunning = false;
    Logger::write(QStringLiteral("status: %1").arg(status ? 1 : 0));
}

// The slot's parameter type is deprecated in Qt; the macros silence only that warning, around this
// slot.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void JsObject::SLOT_networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility accessible)
{
    Logger::write(QStringLiteral("networkAccessibleChanged: %1").arg(int(accessible)));
}
QT_WARNING_POP

// Cleared at the start of every load, so every page finds JSObject before
// its scripts run; only the application's own pages get it.
void JsObject::SLOT_addJSObject()
{
    // Without a main frame nothing is published.
    if (QWebFrame* frame = mainFrame())
        VantorLayout::PageBridgeRules::publishBridge(frame, QStringLiteral("JSObject"), this,
                                                     QUrl(_contentBaseAddress));
}

void JsObject::SLOT_initSyncStatesJson()
{
    // Page scripts then read the global objects syncStates and dialogTypes, keyed by the
    // enumerators' names.
    publishEnumeration("SyncProcessState", QStringLiteral("syncStates"));
    publishEnumeration("DialogType", QStringLiteral("dialogTypes"));
}

void JsObject::publishEnumeration(const char* enumeration, const QString& variable)
{
    // Assigns the literal as a script global and then prints it to the page's console as JSON.
    SLOT_evaluateJS(QStringLiteral("%1 = {%2};").arg(variable, namesAndValues(syncStateEnum(enumeration))));
    SLOT_evaluateJS(QStringLiteral("console.log( '%1 testprint: '+ JSON.stringify( %1 ) );").arg(variable));
}

void JsObject::SLOT_disableClose()
{
    if (!_webView)
        return;
    // Drops every receiver of the view's close signal, so the close button no longer reaches
    // SLOT_close.
    disconnect(_webView, SIGNAL(SIGNAL_close()), nullptr, nullptr);
    _webView->closeAllowed = false;
}

void JsObject::SLOT_enableClose()
{
    if (!_webView)
        return;
    // Cut before connecting again, so repeated calls leave exactly one connection.
    disconnect(_webView, SIGNAL(SIGNAL_close()), nullptr, nullptr);
    if (!connect(_webView, SIGNAL(SIGNAL_close()), this, SLOT(SLOT_close())))
        Logger::write(QStringLiteral(" ERROR: Could not connect the window's close button: it does nothing."));
    _webView->closeAllowed = true;
}
