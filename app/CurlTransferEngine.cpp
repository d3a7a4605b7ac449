#include "CurlTransferEngine.h"

#include <QSocketNotifier>
#include <climits>
#include <mutex>

#include "CurlTransfer.h"

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlTransferEngine::CurlTransferEngine(QObject* parent) : QObject(parent)
{
    initialiseCurlOnce();
    _multi = curl_multi_init();
    curl_multi_setopt(_multi, CURLMOPT_SOCKETFUNCTION, &CurlTransferEngine::watchSocket);
    curl_multi_setopt(_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(_multi, CURLMOPT_TIMERFUNCTION, &CurlTransferEngine::keepTimeout);
    curl_multi_setopt(_multi, CURLMOPT_TIMERDATA, this);
    _timeout.setSingleShot(true);
    connect(&_timeout, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlTransferEngine::~CurlTransferEngine()
{
    const QList<CurlTransfer*> running = _running.values();
    for (CurlTransfer* transfer : running)
        cancel(*transfer);
    curl_multi_cleanup(_multi);
    qDeleteAll(_readers);
    qDeleteAll(_writers);
}

void CurlTransferEngine::start(CurlTransfer& transfer)
{
    _running.insert(transfer.handle(), &transfer);
    curl_multi_add_handle(_multi, transfer.handle());
}

void CurlTransferEngine::cancel(CurlTransfer& transfer)
{
    if (_running.remove(transfer.handle()))
        curl_multi_remove_handle(_multi, transfer.handle());
}

// What curl hands over at once is posted at the next turn, as any news.
void CurlTransferEngine::resume(CurlTransfer& transfer)
{
    if (!_running.contains(transfer.handle()))
        return;
    transfer.resume();
    _timeout.start(0);
}

// Curl's socket callback: what it waits for on socket from now on.
int CurlTransferEngine::watchSocket(CURL*, curl_socket_t socket, int what, void* engine, void*)
{
    auto* self = static_cast<CurlTransferEngine*>(engine);
    const bool remove = what == CURL_POLL_REMOVE;
    self->setWatch(self->_readers, socket, QSocketNotifier::Read, !remove && (what & CURL_POLL_IN));
    self->setWatch(self->_writers, socket, QSocketNotifier::Write, !remove && (what & CURL_POLL_OUT));
    return 0;
}

// A notifier that is no longer needed may be the one whose signal is being
// handled: it is switched off at once and deleted later.
void CurlTransferEngine::setWatch(QHash<curl_socket_t, QSocketNotifier*>& notifiers, curl_socket_t socket, int type,
                                bool on)
{
    QSocketNotifier* notifier = notifiers.value(socket);
    if (!on) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
            notifiers.remove(socket);
        }
        return;
    }
    if (notifier)
        return;
    const auto notifierType = QSocketNotifier::Type(type);
    notifier = new QSocketNotifier(socket, notifierType, this);
    const int events = notifierType == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
    connect(notifier, &QSocketNotifier::activated, this, [this, socket, events] { act(socket, events); });
    notifiers.insert(socket, notifier);
}

// Curl's timer callback: -1 stops the time-out; 0 asks to act as soon as
// the event loop is back (never from inside the callback).
int CurlTransferEngine::keepTimeout(CURLM*, long milliseconds, void* engine)
{
    auto* self = static_cast<CurlTransferEngine*>(engine);
    if (milliseconds < 0)
        self->_timeout.stop();
    else
        self->_timeout.start(int(qMin<long>(milliseconds, INT_MAX)));
    return 0;
}

void CurlTransferEngine::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(_multi, socket, events, &running);
    postNews();
    postFinished();
}

void CurlTransferEngine::postNews()
{
    for (CurlTransfer* transfer : qAsConst(_running)) {
        if (transfer->takeNews() && transfer->onNews)
            QMetaObject::invokeMethod(this, [news = transfer->onNews] { news(); }, Qt::QueuedConnection);
    }
}

// Each ended transfer leaves the multi handle here; its outcome is posted
// after its news, so that no reply handler runs inside the engine.
void CurlTransferEngine::postFinished()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(_multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        CurlTransfer* transfer = _running.take(easy);
        curl_multi_remove_handle(_multi, easy);
        if (transfer && transfer->onFinished)
            QMetaObject::invokeMethod(this, [done = transfer->onFinished, result] { done(result); },
                                      Qt::QueuedConnection);
    }
}
