#pragma once
#include <QHash>
#include <QObject>
#include <QTimer>
#include <curl/curl.h>

class QSocketNotifier;
class CurlTransfer;

// Runs the transfers of one network manager on one curl multi handle,
// driven from the Qt event loop: curl names the sockets to watch and the
// time-out to keep (QSocketNotifier, QTimer), and acts when one of them
// fires. Its connection cache keeps the keep-alive connection from one
// transfer to the next, and no connection is ever used by two threads.
//
// start() adds a transfer; its onNews is posted (queued) after each turn
// in which its head ended or its body grew, and its onFinished once it
// ended, after its last news. resume() lets a transfer that waited for its
// reader go on. cancel() takes a running transfer out at once, its outcome
// never posted: a name look-up still running is left behind (CurlTransfer),
// not waited for. A transfer must be cancelled before it is deleted while it
// runs; the engine's destructor takes out every transfer still running.
//
// Threads: GUI thread only (the thread of its manager).
class CurlTransferEngine : public QObject {
    Q_OBJECT
public:
    explicit CurlTransferEngine(QObject* parent = nullptr);
    ~CurlTransferEngine() override;

    void start(CurlTransfer& transfer);
    void cancel(CurlTransfer& transfer);
    void resume(CurlTransfer& transfer);

private:
    static int watchSocket(CURL* easy, curl_socket_t socket, int what, void* engine, void* socketData);
    static int keepTimeout(CURLM* multi, long milliseconds, void* engine);
    void setWatch(QHash<curl_socket_t, QSocketNotifier*>& notifiers, curl_socket_t socket, int type, bool on);
    void act(curl_socket_t socket, int events);
    void postNews();
    void postFinished();

    CURLM* _multi;
    QTimer _timeout;
    QHash<curl_socket_t, QSocketNotifier*> _readers;
    QHash<curl_socket_t, QSocketNotifier*> _writers;
    QHash<CURL*, CurlTransfer*> _running;
};
