#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include "Logger.h"

namespace {

const QString kLockName = QStringLiteral("corvane-instance.lock");
const QString kSocketName = QStringLiteral("corvane-instance.socket");
const QByteArray kAnswer = QByteArrayLiteral("ok");
// A message longer than this, or one that takes longer to come, is dropped.
const int kMessageLimit = 1024;
const int kReadLimitMs = 5000;
// Between attempts to reach a running instance that does not listen yet.
const unsigned long kRetryPauseMs = 20;

bool isOwnerOnlyFolder(const QString& folder)
{
    struct stat info;
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent, const QString& folder) : QObject(parent)
{
    const QString base = privateRuntimeFolder(folder);
    if (base.isEmpty())
        return;
    _socketPath = socketPathIn(base);
    _lock.reset(new QLockFile(base + QLatin1Char('/') + kLockName));
    // Only a lock whose process has gone is stale, however old it is.
    _lock->setStaleLockTime(0);
    if (_lock->tryLock(0))
        listen();
    else
        _lockedElsewhere = _lock->error() == QLockFile::LockFailedError;
}

SingleInstance::~SingleInstance()
{
    _server.close();
}

QString SingleInstance::socketPathIn(const QString& folder)
{
    return folder + QLatin1Char('/') + kSocketName;
}

QString SingleInstance::privateRuntimeFolder(const QString& folder)
{
    const QString base = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder;
    if (!base.isEmpty() && isOwnerOnlyFolder(base))
        return QDir(base).absolutePath();
    VantorLib::Logger::write(QStringLiteral("No private runtime folder (") + base
                             + QStringLiteral("): this start does not look for a running Corvane. Set "
                                              "XDG_RUNTIME_DIR to a folder that only you can open."));
    return QString();
}

void SingleInstance::listen()
{
    // The lock is ours, so a socket file left here belongs to a process that has gone.
    QLocalServer::removeServer(_socketPath);
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server.listen(_socketPath)) {
        VantorLib::Logger::write(QStringLiteral("Cannot listen for later starts of Corvane at ") + _socketPath
                                 + QStringLiteral(": ") + _server.errorString());
        return;
    }
    connect(&_server, SIGNAL(newConnection()), this, SLOT(SLOT_newConnection()));
}

bool SingleInstance::sendMessage(const QString& message, int timeoutMs)
{
    if (_socketPath.isEmpty() || isPrimary())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    if (!connectWithin(socket, _socketPath, deadline))
        return false;
    QByteArray line = message.toUtf8().left(kMessageLimit - 1);
    line.replace('\n', ' ');
    socket.write(line + '\n');
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (!socket.canReadLine() && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    return socket.canReadLine() && socket.readLine().trimmed() == kAnswer;
}

// The holder of the lock listens a moment after it took it: until then
// the socket is missing or refuses, and the attempt is repeated.
bool SingleInstance::connectWithin(QLocalSocket& socket, const QString& path, const QDeadlineTimer& deadline)
{
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(int(deadline.remainingTime())))
            return true;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kRetryPauseMs);
    }
}

void SingleInstance::setActivationWindow(QWidget* window, bool activateOnMessage)
{
    _window = window;
    _activateOnMessage = activateOnMessage;
}

void SingleInstance::SLOT_newConnection()
{
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        connect(socket, SIGNAL(disconnected()), socket, SLOT(deleteLater()));
        connect(socket, SIGNAL(readyRead()), this, SLOT(SLOT_readMessage()));
        QTimer::singleShot(kReadLimitMs, socket, &QLocalSocket::abort);
    }
}

void SingleInstance::SLOT_readMessage()
{
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (!socket)
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= kMessageLimit)
            socket->abort();
        return;
    }
    const QString message = QString::fromUtf8(socket->readLine(kMessageLimit)).trimmed();
    // Answered before the message is acted on, which may keep this thread
    // busy for longer than the sender waits.
    socket->write(kAnswer + '\n');
    socket->flush();
    socket->disconnectFromServer();
    if (_activateOnMessage)
        activateWindow();
    emit messageReceived(message);
}

void SingleInstance::activateWindow()
{
    // A hidden window (the application controller is one) stays hidden.
    if (!_window || !_window->isVisible())
        return;
    _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
    _window->raise();
    _window->activateWindow();
}
