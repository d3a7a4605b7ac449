#pragma once
#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QUrl>

// A loopback HTTP server for page tests: answers GET requests for the paths
// it was given (a page, or a redirection) and 404 for any other; one
// request per connection. Listens on 127.0.0.1 at a free port. GUI thread.
class PageServer {
public:
    PageServer();

    bool isListening() const { return _server.isListening(); }
    // The address of path on this server, for example "/web/ui/page.html".
    QUrl url(const QString& path) const;

    void addPage(const QString& path, const QByteArray& html);
    void addRedirect(const QString& path, const QString& location);

private:
    void answer(QTcpSocket* socket);

    QTcpServer _server;
    QHash<QString, QByteArray> _responses;
};
