/*
 * Gives one demo run its own folder, "runs/<time>-<pid>" below the program folder, and fills it:
 * the constructor makes the folder, writeHostsConf writes hosts.conf there, and keepLog copies log
 * files in. The last two rely on the constructor having succeeded. freeLoopbackPorts is static and
 * uses no folder state.
 */
#include "DemoRunFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

DemoRunFolder::DemoRunFolder(const QString& programFolder)
{
    // The timestamp has one-second resolution, so the process id keeps two runs started in the
    // same second apart.
    const QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-')
        + QString::number(::getpid());
    const QString path = QDir(programFolder).absoluteFilePath(QStringLiteral("runs/") + name);
    // On failure _path stays empty, which callers read through path() as the sign the folder is
    // missing.
    if (QDir().mkpath(path))
        _path = path;
}

// The sockets stay bound until every port is taken, so the ports differ.
QList<quint16> DemoRunFolder::freeLoopbackPorts(int count)
{
    QList<int> sockets;
    QList<quint16> ports;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockets << fd;
        // Zeroing leaves the port at 0, so bind picks a free port and getsockname reads it back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            break;
        ports << ntohs(address.sin_port);
    }
    for (int fd : sockets)
        ::close(fd);
    // A partial result counts as failure: if the second socket fails when count is 2, the one port
    // found is dropped.
    return ports.size() == count ? ports : QList<quint16>();
}

bool DemoRunFolder::writeHostsConf(quint16 contentPort, quint16 servicePort) const
{
    const QString content = QStringLiteral("http://127.0.0.1:%1").arg(contentPort);
    const QString service = QStringLiteral("http://127.0.0.1:%1").arg(servicePort);
    const QString text = QStringLiteral(
                             "# This demo's service addresses: the loopback stand-ins of the content\n"
                             "# server and the web service, on ports that were free when it started.\n"
                             "contenturl=%1/web\n"
                             "contentbaseurl=%1\n"
                             "remoteurl=%2/v2\n"
                             "zemraurl=%2\n"
                             "apploginapikey=DemoAppKey-0815\n")
                             .arg(content, service);
    QSaveFile file(hostsFile());
    // The short-circuit checks _path before opening, so no "/hosts.conf" is written at the root.
    // QSaveFile replaces the file only on commit.
    return !_path.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

QStringList DemoRunFolder::keepLog(const QString& logFolder) const
{
    QStringList kept;
    const QDir logs(logFolder);
    for (const QString& name : logs.entryList(QDir::Files, QDir::Name)) {
        const QString copy = _path + QLatin1Char('/') + name;
        // QFile::copy does not overwrite, so an earlier copy is removed first.
        QFile::remove(copy);
        if (QFile::copy(logs.filePath(name), copy))
            kept << copy;
    }
    return kept;
}
