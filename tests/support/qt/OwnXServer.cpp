#include "support/qt/OwnXServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include "support/hang_limit.hpp"

// Another test may take the number between the look at its lock file and
// the server's start: that server then ends at once, and the look is made
// again (the number now has its lock).
OwnXServer::OwnXServer(Reset reset)
{
    const int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts && _display.isEmpty(); ++attempt)
        start(reset);
    _server.setReadChannel(QProcess::StandardError);
}

void OwnXServer::start(Reset reset)
{
    QStringList arguments{":" + unusedDisplayNumber(), "-displayfd", "1", "-nolisten", "tcp", "-audit", "2",
                          "-screen", "0", "1024x768x24"};
    if (reset == Reset::Never)
        arguments << "-noreset";
    _server.setReadChannel(QProcess::StandardOutput);
    _server.start(QStringLiteral("Xvfb"), arguments);
    QDeadlineTimer deadline(test_limits::kHangLimitMs);
    while (!_server.canReadLine() && _server.waitForReadyRead(int(deadline.remainingTime())))
        ;
    const QByteArray number = _server.readLine().trimmed();
    if (!number.isEmpty()) {
        _display = QStringLiteral(":") + QString::fromLatin1(number);
        return;
    }
    _server.kill();
    _server.waitForFinished(test_limits::kHangLimitMs);
}

OwnXServer::~OwnXServer()
{
    if (_server.state() == QProcess::NotRunning)
        return;
    _server.kill();
    _server.waitForFinished(test_limits::kHangLimitMs);
}

QProcessEnvironment OwnXServer::environmentOn(const QString& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

void OwnXServer::end()
{
    _server.terminate();
    _server.waitForFinished(test_limits::kHangLimitMs);
}

bool OwnXServer::waitForClient()
{
    QDeadlineTimer deadline(test_limits::kHangLimitMs);
    while (clientCounts().empty() && _server.waitForReadyRead(int(deadline.remainingTime())))
        ;
    return !clientCounts().empty();
}

// The audit's lines: "client <n> connected from ..." and "client <n>
// disconnected"; one that repeats the line before at once may come as "last
// message repeated <k> times".
std::vector<int> OwnXServer::clientCounts()
{
    _audit += _server.readAllStandardError();
    static const QRegularExpression event(
        QStringLiteral(": client \\d+ (connected|disconnected)|: last message repeated (\\d+) times$"));
    std::vector<int> counts;
    int clients = 0;
    int change = 0;
    for (const QByteArray& line : _audit.split('\n')) {
        if (!line.startsWith("AUDIT: "))
            continue;
        const QRegularExpressionMatch match = event.match(QString::fromLatin1(line));
        if (!match.hasMatch()) {
            change = 0;
            continue;
        }
        int times = 1;
        if (match.captured(2).isEmpty())
            change = match.captured(1) == QLatin1String("connected") ? 1 : -1;
        else
            times = match.captured(2).toInt();
        for (int i = 0; i < times && change != 0; ++i)
            counts.push_back(clients += change);
    }
    return counts;
}

// A number away from those that desktops and other test runs take first,
// with neither a lock file nor a listening socket: a server of a test in a
// private /tmp has no lock file here, but its abstract socket is seen (and
// taken) by every server of this network namespace.
QString OwnXServer::unusedDisplayNumber()
{
    QFile socketTable(QStringLiteral("/proc/net/unix"));
    const QByteArray listening = socketTable.open(QIODevice::ReadOnly) ? socketTable.readAll() : QByteArray();
    for (int number = 600 + int(QCoreApplication::applicationPid() % 100); number < 800; ++number) {
        const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(number);
        if (!QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) && !listening.contains(socket + '\n'))
            return QString::number(number);
    }
    return QStringLiteral("800");
}
