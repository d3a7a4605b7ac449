#include <QSystemTrayIcon>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The probe's stand-ins for Qt's tray calls, which hold Corvane's start at
// one of them while the test changes the desktop's tray. With
// CORVANE_PROBE_TRAY_HOLD naming a point ("after-first-question": once the
// first question whether the desktop has a tray has its answer;
// "before-icon": before the tray icon is first shown), the probe connects
// there to the socket CORVANE_PROBE_TRAY_HOLD_SOCKET names, sends the
// point's name and goes on once the test answers with a byte or closes the
// connection. Otherwise they are Qt's calls and nothing else. Corvane's own
// calls reach these definitions, as the probe's, before Qt's library.

namespace {

template <typename Function>
Function qtsOwn(const char* symbol)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

int connectedTo(const char* path)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof(address.sun_path))
        return -1;
    std::strcpy(address.sun_path, path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Once per point.
void holdAt(const char* point, bool& passed)
{
    const char* wanted = std::getenv("CORVANE_PROBE_TRAY_HOLD");
    const char* socketPath = std::getenv("CORVANE_PROBE_TRAY_HOLD_SOCKET");
    if (passed || !wanted || !socketPath || std::strcmp(wanted, point) != 0)
        return;
    passed = true;
    const int fd = connectedTo(socketPath);
    if (fd < 0)
        return;
    char answer = 0;
    if (::write(fd, point, std::strlen(point)) > 0)
        (void)::read(fd, &answer, 1);
    ::close(fd);
}

}  // namespace

bool QSystemTrayIcon::isSystemTrayAvailable()
{
    static bool passed = false;
    const bool available = qtsOwn<bool (*)()>("_ZN15QSystemTrayIcon21isSystemTrayAvailableEv")();
    holdAt("after-first-question", passed);
    return available;
}

void QSystemTrayIcon::setVisible(bool visible)
{
    static bool passed = false;
    if (visible)
        holdAt("before-icon", passed);
    qtsOwn<void (*)(QSystemTrayIcon*, bool)>("_ZN15QSystemTrayIcon10setVisibleEb")(this, visible);
}
