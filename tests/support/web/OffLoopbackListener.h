#pragma once
#include <QHostAddress>
#include <QString>
#include <QTcpServer>

// A listener on an address off loopback (10.9.9.9), for tests that show
// that nothing is sent to such an address: it counts the connections made
// to it. The address is added to the loopback interface only inside a
// network namespace of the test's own, one with nothing but loopback (such
// as an isolated test run has), never in the machine's own namespace, and
// removed again at the end.
// ready() is false, with why() telling why, when it could not listen.
// GUI thread.
class OffLoopbackListener {
public:
    explicit OffLoopbackListener(quint16 port);
    ~OffLoopbackListener();

    static QHostAddress address() { return QHostAddress(QStringLiteral("10.9.9.9")); }
    bool ready() const { return _server.isListening(); }
    QString why() const { return _why; }
    // "http://10.9.9.9:<port>" followed by path.
    QString url(const QString& path) const;
    // Connections accepted since the listener was shown to work.
    int connections() const { return _connections; }

private:
    static bool inOwnNetworkNamespace();
    static bool runIp(const QStringList& arguments, QString* error);
    // Connects once to itself, so that a count of 0 later means something.
    bool answersConnections();

    QTcpServer _server;
    QString _why;
    bool _added = false;
    int _connections = 0;
};
