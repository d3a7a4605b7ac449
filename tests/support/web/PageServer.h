#pragma once
#include <QByteArray>
#include <QEventLoop>
#include <QHash>
#include <QSet>
#include <QTcpServer>
#include <QUrl>

// A loopback HTTP server for page tests: answers GET requests for the paths
// it was given (a page, or a redirection) and 404 for any other; one
// request per connection. A path it holds is never answered: the connection
// stays open until the client gives up or the server goes. Listens on
// 127.0.0.1 at a free port. GUI thread.
class PageServer {
public:
    PageServer();

    bool isListening() const { return _server.isListening(); }
    // The address of path on this server, for example "/web/ui/page.html".
    QUrl url(const QString& path) const;

    void addPage(const QString& path, const QByteArray& html);
    // A redirection answered with status (a 3xx) to location, with body.
    void addRedirect(const QString& path, const QString& location, int status = 302,
                     const QByteArray& body = QByteArray());
    void holdPath(const QString& path);
    // Runs the event loop until a request for a held path has come, at most
    // timeoutMs; whether one came (also one that came before the call).
    bool waitForHeldRequest(int timeoutMs);

private:
    void answer(QTcpSocket* socket);

    QTcpServer _server;
    QHash<QString, QByteArray> _responses;
    QSet<QString> _held;
    int _heldRequests = 0;
    QEventLoop* _waitingForHeld = nullptr;
};
