#pragma once
#include <QByteArray>
#include <QUrl>

#include "RequestHeadServer.h"

// A loopback server of no configured service (port 18532): it keeps the
// head of each request it gets and answers 200 with body, letting pages of
// any origin call it with any header (as a hostile server would). With sentBytes
// at or above 0 it sends only that much of the body, 200 ms after the head,
// and then holds the connection open, as a download that stalls midway. GUI thread.
class RequestCatcher : public RequestHeadServer {
    Q_OBJECT
public:
    explicit RequestCatcher(const QByteArray& body = QByteArray(), int sentBytes = -1);
    QUrl url(const QString& path) const;
    // Waits at most timeoutMs for a request head; the last one, empty when none came.
    QByteArray waitForRequest(int timeoutMs = 5000);

protected:
    void answer(QTcpSocket* socket) override;

private:
    QByteArray _body;
    int _sentBytes;
};
