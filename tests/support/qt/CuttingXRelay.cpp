#include "support/qt/CuttingXRelay.h"

#include <algorithm>
#include <cerrno>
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
    const size_t size = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, name.data(), size);
    length = socklen_t(offsetof(sockaddr_un, sun_path) + size + (name[0] == '\0' ? 0 : 1));
    return address;
}

int connectedTo(const std::string& name);

// A socket file that no server listens on is left over from a server that
// was killed: it is taken over, as an X server does.
int listeningOn(const std::string& name)
{
    socklen_t length = 0;
    const sockaddr_un address = addressOf(name, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    if (!bound && errno == EADDRINUSE && name[0] != '\0') {
        const int leftOver = connectedTo(name);
        if (leftOver >= 0)
            ::close(leftOver);
        else if (::unlink(name.c_str()) == 0)
            bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    }
    if (bound && ::listen(fd, 8) == 0)
        return fd;
    ::close(fd);
    return -1;
}

int connectedTo(const std::string& name)
{
    socklen_t length = 0;
    const sockaddr_un address = addressOf(name, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool writeAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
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
    const QString number = OwnXServer::unusedDisplayNumber();
    if (::pipe2(_wake, O_CLOEXEC) != 0 || !listen(number))
        return;
    _display = QStringLiteral(":") + number;
    _thread = std::thread([this] { relay(); });
}

CuttingXRelay::~CuttingXRelay()
{
    if (_thread.joinable()) {
        const char stop = 's';
        static_cast<void>(::write(_wake[1], &stop, 1));
        _thread.join();
    }
    cutAll();
    for (const int fd : _wake)
        if (fd >= 0)
            ::close(fd);
}

// Both names, so that no server that starts meanwhile takes the number.
bool CuttingXRelay::listen(const QString& number)
{
    const std::string file = kSocketFolder + number.toStdString();
    for (const std::string& name : {std::string(1, '\0') + file, file}) {
        const int fd = listeningOn(name);
        if (fd < 0)
            return false;
        _listeners.push_back(fd);
    }
    _socketFile = file;
    return true;
}

void CuttingXRelay::relay()
{
    while (true) {
        std::vector<pollfd> watched{{_wake[0], POLLIN, 0}};
        for (const int listener : _listeners)
            watched.push_back({listener, POLLIN, 0});
        for (const Relayed& relayed : _relayed) {
            watched.push_back({relayed.client, POLLIN, 0});
            watched.push_back({relayed.server, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0 || watched[0].revents != 0)
            return;
        for (size_t i = 1; i <= _listeners.size(); ++i)
            if (watched[i].revents != 0)
                accept(watched[i].fd);
        const size_t firstPair = 1 + _listeners.size();
        for (size_t i = firstPair; i + 1 < watched.size() && !_cut; i += 2) {
            Relayed& relayed = _relayed[(i - firstPair) / 2];
            const bool open = (watched[i].revents == 0 || pass(relayed, true))
                && (watched[i + 1].revents == 0 || pass(relayed, false));
            if (!open && !_cut) {
                ::close(relayed.client);
                ::close(relayed.server);
                relayed.client = relayed.server = -1;
            }
        }
        if (_cut)
            return;
        _relayed.erase(std::remove_if(_relayed.begin(), _relayed.end(),
                                      [](const Relayed& relayed) { return relayed.client < 0; }),
                       _relayed.end());
    }
}

void CuttingXRelay::accept(int listener)
{
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int server = connectedTo(_serverSocket);
    if (server < 0) {
        ::close(client);
        return;
    }
    ++_accepted;
    _relayed.push_back({_accepted, client, server, 0});
    if (_accepted == _connection && _bytes == 0)
        cutAll();
}

// What the chosen client sends past its limit is not passed on: the
// connections end there.
bool CuttingXRelay::pass(Relayed& relayed, bool fromClient)
{
    char buffer[65536];
    const ssize_t size = ::read(fromClient ? relayed.client : relayed.server, buffer, sizeof buffer);
    if (size <= 0)
        return false;
    const bool chosen = fromClient && relayed.number == _connection;
    const ssize_t passed = chosen ? ssize_t(std::min<long long>(size, _bytes - relayed.sent)) : size;
    if (fromClient)
        relayed.sent += passed;
    if (!writeAll(fromClient ? relayed.server : relayed.client, buffer, passed))
        return false;
    if (passed < size)
        cutAll();
    return !_cut;
}

void CuttingXRelay::cutAll()
{
    for (Relayed& relayed : _relayed) {
        for (int* fd : {&relayed.client, &relayed.server})
            if (*fd >= 0)
                ::close(*fd);
        relayed.client = relayed.server = -1;
    }
    for (const int listener : _listeners)
        ::close(listener);
    _listeners.clear();
    if (!_socketFile.empty())
        ::unlink(_socketFile.c_str());
    _socketFile.clear();
    _cut = true;
}
