/*
 * Sits between X clients and an X server and cuts their connections on cue. It listens on an
 * abstract socket under an unused display number. For each client it accepts, it connects to the
 * server's socket and relays bytes both ways on one thread. Connections are numbered from 1 in
 * accept order. Once connection _connection has sent _bytes bytes from its client, or when it is
 * accepted if _bytes is 0, every relayed connection closes and the listener shuts. The destructor
 * wakes the thread through a pipe, joins it, and closes what is left.
 */
#include "support/qt/CuttingXRelay.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/qt/OwnXServer.h"

namespace {

const char kSocketFolder[] = "/tmp/.X11-unix/X";

// An abstract name starts with a zero byte.
sockaddr_un addressOf(const std::string& name, socklen_t& length)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The name is shortened to fit, leaving room for a terminating zero byte.
    const size_t size = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, name.data(), size);
    // A pathname address counts its terminating zero byte; an abstract one counts only its own
    // bytes. E.g. "/tmp/.X11-unix/X3" (17 bytes) gets the offset plus 18; the same name with a
    // leading zero byte (18 bytes) also gets the offset plus 18.
    length = socklen_t(offsetof(sockaddr_un, sun_path) + size + (name[0] == '\0' ? 0 : 1));
    return address;
}

// A unix stream socket at name that use() has listen or connect; -1 when
// that fails.
int socketAt(const std::string& name, bool (*use)(int fd, const sockaddr* address, socklen_t length))
{
    socklen_t length = 0;
    const sockaddr_un address = addressOf(name, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && use(fd, reinterpret_cast<const sockaddr*>(&address), length))
        return fd;
    // A socket whose bind, listen or connect failed is closed.
    if (fd >= 0)
        ::close(fd);
    return -1;
}

int listeningOn(const std::string& name)
{
    return socketAt(name, [](int fd, const sockaddr* address, socklen_t length) {
        return ::bind(fd, address, length) == 0 && ::listen(fd, 8) == 0;
    });
}

int connectedTo(const std::string& name)
{
    return socketAt(name, [](int fd, const sockaddr* address, socklen_t length) {
        return ::connect(fd, address, length) == 0;
    });
}

bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        // Continues after short writes; an error or a zero-byte write gives false.
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

CuttingXRelay::CuttingXRelay(const QString& serverDisplay, int connection, long long bytes)
    : _serverSocket(kSocketFolder + serverDisplay.mid(1).toStdString()), _connection(connection), _bytes(bytes)
{
    // Without the pipe, _display stays empty and no thread starts.
    if (::pipe2(_wake, O_CLOEXEC) != 0)
        return;
    const int kAttempts = 5;
    // listen() fails when the number's abstract name is already bound, so up to five numbers are
    // tried.
    for (int attempt = 0; attempt < kAttempts && _display.isEmpty(); ++attempt) {
        const QString number = OwnXServer::unusedDisplayNumber();
        if (listen(number))
            _display = QStringLiteral(":") + number;
    }
    if (!_display.isEmpty())
        _thread = std::thread([this] { relay(); });
}

CuttingXRelay::~CuttingXRelay()
{
    if (_thread.joinable()) {
        const char stop = 's';
        // A byte on the pipe makes poll() report the read end, and relay() returns.
        static_cast<void>(::write(_wake[1], &stop, 1));
        _thread.join();
    }
    // After the join, no other thread uses the descriptors.
    cutAll();
    for (const int fd : _wake)
        if (fd >= 0)
            ::close(fd);
}

// A local X client on Linux tries the abstract socket first. It is the
// network namespace's: a test of its own namespace shares it with no other,
// and the socket file in /tmp, which all share, is left alone.
bool CuttingXRelay::listen(const QString& number)
{
    // The name is a zero byte followed by "/tmp/.X11-unix/X<number>".
    _listener = listeningOn(std::string(1, '\0') + kSocketFolder + number.toStdString());
    return _listener >= 0;
}

void CuttingXRelay::stopListening()
{
    if (_listener >= 0)
        ::close(_listener);
    _listener = -1;
}

void CuttingXRelay::relay()
{
    const size_t kFirstPair = 2;  // after the wake-up and the listener
    while (!_cut) {
        // Rebuilt on each pass because _relayed changes. Index 0 is the wake pipe and 1 the
        // listener, then each relayed pair's client and server in order, so indices 4 and 5 belong
        // to _relayed[1].
        std::vector<pollfd> watched{{_wake[0], POLLIN, 0}, {_listener, POLLIN, 0}};
        for (const Relayed& relayed : _relayed) {
            watched.push_back({relayed.client, POLLIN, 0});
            watched.push_back({relayed.server, POLLIN, 0});
        }
        // A poll() error or any event on the wake pipe ends the thread.
        if (::poll(watched.data(), watched.size(), -1) < 0 || watched[0].revents != 0)
            return;
        // Connections accepted here go to the end of _relayed, beyond the pairs in watched, so the
        // loop below does not reach them until the next pass.
        if (watched[1].revents != 0)
            accept();
        for (size_t i = kFirstPair; i + 1 < watched.size() && !_cut; i += 2) {
            Relayed& relayed = _relayed[(i - kFirstPair) / 2];
            // The client side is read first; the server side is read only if the client side
            // stayed open.
            const bool open = (watched[i].revents == 0 || pass(relayed, true))
                && (watched[i + 1].revents == 0 || pass(relayed, false));
            // After a cut, cutAll() has already closed these.
            if (!open && !_cut) {
                ::close(relayed.client);
                ::close(relayed.server);
                relayed.client = relayed.server = -1;
            }
        }
        // Closed pairs, marked -1, are removed only after the loop, so indices stay matched to
        // watched while it runs.
        _relayed.erase(std::remove_if(_relayed.begin(), _relayed.end(),
                                      [](const Relayed& relayed) { return relayed.client < 0; }),
                       _relayed.end());
    }
}

void CuttingXRelay::accept()
{
    const int client = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int server = connectedTo(_serverSocket);
    if (server < 0) {
        ::close(client);
        return;
    }
    ++_accepted;
    _relayed.push_back({_accepted, client, server, 0});
    // With _bytes 0, the chosen connection is cut when accepted, before any byte passes.
    if (_accepted == _connection && _bytes == 0)
        cutAll();
}

// What the chosen client sends past its limit is not passed on: the
// connections end there.
bool CuttingXRelay::pass(Relayed& relayed, bool fromClient)
{
    char buffer[65536];
    const ssize_t size = ::read(fromClient ? relayed.client : relayed.server, buffer, sizeof buffer);
    // End of file or a read error closes the pair.
    if (size <= 0)
        return false;
    const bool chosen = fromClient && relayed.number == _connection;
    // Only the chosen client's bytes are capped, e.g. _bytes 100, sent 90, read 30: 10 bytes pass,
    // sent becomes 100, and everything is cut.
    const ssize_t passed = chosen ? ssize_t(std::min<long long>(size, _bytes - relayed.sent)) : size;
    if (fromClient)
        relayed.sent += passed;
    if (!writeAll(fromClient ? relayed.server : relayed.client, buffer, passed))
        return false;
    if (passed < size)
        cutAll();
    // False after a cut; the caller then skips the close, since cutAll() has closed everything.
    return !_cut;
}

void CuttingXRelay::cutAll()
{
    for (Relayed& relayed : _relayed) {
        for (int* fd : {&relayed.client, &relayed.server})
            if (*fd >= 0)
                ::close(*fd);
        // Marked -1 so later cutAll() calls and the relay loop do not close them again.
        relayed.client = relayed.server = -1;
    }
    stopListening();
    // The relay loop stops after the current pass.
    _cut = true;
}
