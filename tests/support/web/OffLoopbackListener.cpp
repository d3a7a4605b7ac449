/*
 * Sets up a TCP listener on an address outside loopback in steps that each can fail: checking the
 * namespace, adding the address with ip, listening, then proving that a connection arrives. The
 * first failure stops setup and leaves its reason in _why. The counting slot is connected only
 * after the probe, so connections() never includes the probe. The destructor removes the address
 * only when it was added.
 */
#include "OffLoopbackListener.h"

#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <algorithm>

#include "support/hang_limit.hpp"

namespace {

const char kAddressWithPrefix[] = "10.9.9.9/32";

}  // namespace

OffLoopbackListener::OffLoopbackListener(quint16 port)
{
    if (!inOwnNetworkNamespace()) {
        _why = QStringLiteral("not in a network namespace of its own with nothing but loopback: run the tests isolated");
        return;
    }
    QString error;
    // "replace" makes an address that is already present a success rather than an error from ip.
    if (!runIp({QStringLiteral("addr"), QStringLiteral("replace"), QString::fromLatin1(kAddressWithPrefix),
                QStringLiteral("dev"), QStringLiteral("lo")},
               &error)) {
        _why = QStringLiteral("could not add the address: ") + error;
        return;
    }
    // Set before listening, so the address is removed at the end even when a later step fails.
    _added = true;
    if (!_server.listen(address(), port)) {
        _why = _server.errorString();
        return;
    }
    if (!answersConnections()) {
        // Closing makes ready() false, since ready() reads the server's listening state.
        _server.close();
        _why = QStringLiteral("the listener took no connection");
        return;
    }
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            ++_connections;
            socket->deleteLater();
        }
    });
}

OffLoopbackListener::~OffLoopbackListener()
{
    _server.close();
    if (_added)
        runIp({QStringLiteral("addr"), QStringLiteral("del"), QString::fromLatin1(kAddressWithPrefix),
               QStringLiteral("dev"), QStringLiteral("lo")},
              nullptr);
}

QString OffLoopbackListener::url(const QString& path) const
{
    return QStringLiteral("http://%1:%2%3").arg(address().toString()).arg(_server.serverPort()).arg(path);
}

// A namespace with nothing but loopback is the test's own (the machine's
// has its network interfaces).
bool OffLoopbackListener::inOwnNetworkNamespace()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    // An empty list is not taken as isolation, since nothing is then known of the namespace.
    return !interfaces.isEmpty() && std::all_of(interfaces.begin(), interfaces.end(), [](const QNetworkInterface& each) {
               return each.type() == QNetworkInterface::Loopback;
           });
}

bool OffLoopbackListener::runIp(const QStringList& arguments, QString* error)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    // A run that times out, crashes or exits non-zero fails, and the error joins ip's standard
    // error with QProcess's own message.
    const bool done = ip.waitForFinished(test_limits::kHangLimitMs) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    if (!done && error)
        *error = QString::fromLocal8Bit(ip.readAllStandardError()) + ip.errorString();
    return done;
}

bool OffLoopbackListener::answersConnections()
{
    QSignalSpy accepted(&_server, &QTcpServer::newConnection);
    QTcpSocket probe;
    probe.connectToHost(address(), _server.serverPort());
    const bool took = accepted.wait(test_limits::kHangLimitMs);
    // The probe's accepted socket is taken and deleted here, so it is not left pending for the
    // counting slot to count.
    delete _server.nextPendingConnection();
    return took;
}
