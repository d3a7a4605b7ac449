/*
 * Implements the loopback answer server. The constructor binds port 0 on the loopback address,
 * reads the assigned port back and starts the acceptor thread. That thread polls in 50 ms steps so
 * that it sees _stopping, accepts each connection and gives it its own serve thread, and joins
 * finished threads before each new one. serve reads the request head, picks the answer by name,
 * sends it and closes. The destructor stops the acceptor, then joins every serving thread; each
 * serving thread ends because every wait is bounded or checks _stopping.
 */
#include "ChunkedAnswerServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/hang_limit.hpp"

namespace {

// The step bounds how long any loop waits before it looks at _stopping; kMaxHeadBytes caps how
// much of a head is read.
const int kPollStepMs = 50;
const int kMaxHeadBytes = 64 * 1024;

// Waits at most ms for the peer to send or close; false when it did neither.
bool waitForPeer(int connection, int ms)
{
    pollfd watched{connection, POLLIN, 0};
    return poll(&watched, 1, ms) > 0;
}

bool sendAll(int connection, const QByteArray& bytes)
{
    qint64 sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error rather than raise SIGPIPE.
        // Partial sends are resumed at the offset, and 0 or -1 gives false.
        const ssize_t n = ::send(connection, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

}  // namespace

ChunkedAnswerServer::ChunkedAnswerServer(QHash<QByteArray, Answer> answers) : _answers(std::move(answers))
{
    // If any step fails, the socket is closed and _listener stays -1, so isListening is false,
    // there is no acceptor, and the destructor joins nothing.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left 0 by the zeroed address, so the kernel picks a free one, which getsockname
    // reports.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return;
    }
    _listener = listener;
    _port = ntohs(address.sin_port);
    _acceptor = std::thread([this] { acceptLoop(); });
}

ChunkedAnswerServer::~ChunkedAnswerServer()
{
    _stopping = true;
    if (_acceptor.joinable())
        _acceptor.join();
    if (_listener >= 0)
        close(_listener);
    joinServed(true);
}

void ChunkedAnswerServer::joinServed(bool all)
{
    // Only the acceptor thread calls this with false, and the destructor calls it with true after
    // joining the acceptor, so _serving is never touched by two threads at once.
    std::vector<Serving> running;
    for (Serving& serving : _serving) {
        if (all || *serving.done)
            serving.thread.join();
        else
            running.push_back(std::move(serving));
    }
    _serving = std::move(running);
}

QString ChunkedAnswerServer::url(const QByteArray& answer, const QString& rest) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2/%3").arg(_port).arg(QString::fromLatin1(answer), rest);
}

void ChunkedAnswerServer::acceptLoop()
{
    while (!_stopping) {
        if (!waitForPeer(_listener, kPollStepMs))
            continue;
        const int connection = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        joinServed(false);
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The shared flag outlives the lambda's copy, so joinServed can see that serve returned
        // and join without blocking.
        _serving.push_back({std::thread([this, connection, done] {
                                serve(connection);
                                *done = true;
                            }),
                            done});
    }
}

void ChunkedAnswerServer::serve(int connection)
{
    const int on = 1;
    // TCP_NODELAY sends each piece at once, so that pauses between pieces reach the client as
    // written.
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const QByteArray head = readHead(connection);
    // "GET /slow/x HTTP/1.1" splits on ' ' into "/slow/x", then on '/' into "", "slow", "x";
    // value(1) is "slow". An unknown name or a short head gets no answer, only the close.
    const QByteArray name = head.split(' ').value(1).split('/').value(1);
    if (_answers.contains(name))
        send(connection, _answers.value(name));
    close(connection);
}

// The request's head, or what came of it within the hang limit.
QByteArray ChunkedAnswerServer::readHead(int connection)
{
    QByteArray head;
    int waitedMs = 0;
    // Only idle poll steps count toward the hang limit; time spent receiving does not.
    while (!head.contains("\r\n\r\n") && head.size() < kMaxHeadBytes && waitedMs < test_limits::kHangLimitMs &&
           !_stopping) {
        if (!waitForPeer(connection, kPollStepMs)) {
            waitedMs += kPollStepMs;
            continue;
        }
        char buffer[4096];
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        head.append(buffer, int(n));
    }
    return head;
}

// A pause waits on the peer, so that a client that gives up ends it early.
void ChunkedAnswerServer::send(int connection, const Answer& answer)
{
    if (!sendAll(connection, answer.head + "\r\n\r\n"))
        return;
    for (const Piece& piece : answer.pieces) {
        // If the peer sends or closes during a pause, waitForPeer returns true and the rest of the
        // answer is dropped.
        if (piece.pauseBeforeMs > 0 && waitForPeer(connection, piece.pauseBeforeMs))
            return;
        if (!sendAll(connection, piece.bytes))
            return;
    }
    if (answer.end == End::Reset) {
        // A linger of zero seconds makes the close in serve send RST instead of FIN.
        const linger abortive{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    } else if (answer.end == End::CloseLater) {
        // The wait holds the connection for up to closeAfterMs, or less if the peer acts first;
        // serve then closes it.
        waitForPeer(connection, answer.closeAfterMs);
    }
}
