#include "DisplayCheck.h"

#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "QtPlatformChoice.h"
#include "XScreenNumber.h"

namespace {

std::string joined(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ";") + name;
    return list;
}

// A request with a reply: it comes only from a server that still answers.
bool answers(xcb_connection_t* connection)
{
    if (xcb_connection_has_error(connection))
        return false;
    const xcb_get_input_focus_cookie_t request = xcb_get_input_focus(connection);
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, request, nullptr);
    std::free(reply);
    return reply != nullptr;
}

// Whether a server listens on the unix socket; one that is too busy to take
// the connection at once does (and the check does not wait for it).
bool acceptsConnection(const std::string& socketPath)
{
    sockaddr_un address = {};
    if (socketPath.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const bool accepted =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
    ::close(fd);
    return accepted;
}

}  // namespace

DisplayCheck::DisplayCheck(int argc, char** argv) : DisplayCheck(argc, argv, QtPlatformChoice::pluginFolders())
{
}

DisplayCheck::DisplayCheck(int argc, char** argv, const std::vector<std::string>& pluginFolders)
{
    const std::vector<std::string> platforms = QtPlatformChoice::platforms(argc, argv);
    _platforms = joined(platforms);
    _platformsNamedBy = QtPlatformChoice::namedBy(argc, argv);
    const bool waylandInstalled = QtPlatformChoice::hasWaylandPlugin(pluginFolders);
    if (displayChosenByArguments(argc, argv))
        checkScreenOfArgument(QtPlatformChoice::displayArgument(argc, argv), platforms, waylandInstalled);
    else
        checkPlatforms(platforms, waylandInstalled);
}

DisplayCheck::~DisplayCheck()
{
    release();
}

bool DisplayCheck::displayLost() const
{
    if (_display.empty())
        return false;
    std::lock_guard<std::mutex> lock(_mutex);
    if (_connection)
        return !answers(_connection);
    xcb_connection_t* connection = xcb_connect(_display.c_str(), nullptr);
    const bool lost = !answers(connection);
    xcb_disconnect(connection);
    return lost;
}

// A server that ended hangs the socket up; the check reads nothing else on
// it, so what is waiting to be read does not count.
bool DisplayCheck::connectionEnded(int waitMs) const noexcept
{
    pollfd socket = {_descriptor.load(), POLLRDHUP, 0};
    if (socket.fd < 0)
        return false;
    const bool hungUp = ::poll(&socket, 1, waitMs) == 1 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    // release() hangs the socket up as well, once it has let go of it: a
    // hang-up seen after that began is Corvane's own, not the server's.
    return hungUp && _descriptor.load() == socket.fd;
}

void DisplayCheck::release()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _descriptor = -1;
    if (_connection)
        xcb_disconnect(_connection);
    _connection = nullptr;
}

// Qt's X11 platform takes "-display <name>" (also with two dashes) from the
// command line: that display is left to Qt.
bool DisplayCheck::displayChosenByArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-display" || argument == "--display")
            return true;
    }
    return false;
}

// Where the Wayland client library looks for the display: WAYLAND_DISPLAY,
// else "wayland-0", below XDG_RUNTIME_DIR unless it is a path of its own.
bool DisplayCheck::waylandDisplayAnswers()
{
    std::string socketPath = qgetenv("WAYLAND_DISPLAY").toStdString();
    if (socketPath.empty())
        socketPath = "wayland-0";
    if (socketPath[0] == '/')
        return acceptsConnection(socketPath);
    const std::string runtimeFolder = qgetenv("XDG_RUNTIME_DIR").toStdString();
    return !runtimeFolder.empty() && acceptsConnection(runtimeFolder + "/" + socketPath);
}

std::string DisplayCheck::unreachableLine(const std::string& display)
{
    return "Corvane needs a graphical session: the display " + display
        + " (DISPLAY) cannot be reached (no X server answers there, or it refused the connection)";
}

// Xlib, through which Qt's X11 platform opens the display, refuses it.
std::string DisplayCheck::missingScreenLine(const std::string& display, const char* namedBy, const std::string& screen)
{
    return "Corvane needs a graphical session: the X server of the display " + display + " (" + namedBy
        + ") has no screen " + screen;
}

// Qt's Wayland platform gives up where its display does not answer.
std::string DisplayCheck::waylandProblem(bool waylandInstalled) const
{
    if (!waylandInstalled)
        return platformUnavailableLine("Qt's Wayland platform plugin is not installed",
                                       "install the plugin (qtwayland5)");
    if (waylandDisplayAnswers())
        return std::string();
    return platformUnavailableLine("no Wayland display answers", "start Corvane in the Wayland session");
}

std::string DisplayCheck::platformUnavailableLine(const std::string& reason, const std::string& remedy) const
{
    const bool byArgument = _platformsNamedBy == "-platform";
    const std::string naming = byArgument ? "-platform " + _platforms : _platformsNamedBy + "=" + _platforms;
    const std::string undo = byArgument ? "leave out -platform" : "unset " + _platformsNamedBy;
    return "Corvane cannot use Qt's Wayland platform, which " + naming + " names (" + reason + "): " + undo + ", or "
        + remedy;
}

std::string DisplayCheck::problemOf(const std::string& platform, bool waylandInstalled)
{
    if (platform == "xcb") {
        connectToX11Display();
        return _problem;
    }
    return problemOfOtherThanX11(platform, waylandInstalled);
}

// A name that is neither X11 nor Wayland is Qt's to judge.
std::string DisplayCheck::problemOfOtherThanX11(const std::string& platform, bool waylandInstalled) const
{
    return QtPlatformChoice::isWayland(platform) ? waylandProblem(waylandInstalled) : std::string();
}

// Qt goes on to the next platform where one does not set itself up (its
// plugin is missing, or its display does not answer): the outcome is that
// of the platform it would end on. Where it would take none, that of X11
// if Qt tried it, else that of the Wayland platforms it was told to use.
void DisplayCheck::checkPlatforms(const std::vector<std::string>& platforms, bool waylandInstalled)
{
    std::string firstWaylandProblem;
    for (const std::string& platform : platforms) {
        if (platform.empty())
            continue;
        const std::string problem = problemOf(platform, waylandInstalled);
        if (problem.empty()) {
            take(platform);
            return;
        }
        if (_passedOver.empty())
            _passedOver = problem;
        if (QtPlatformChoice::isWayland(platform) && firstWaylandProblem.empty())
            firstWaylandProblem = problem;
    }
    const bool x11Tried = std::find(platforms.begin(), platforms.end(), "xcb") != platforms.end();
    if (!x11Tried && !firstWaylandProblem.empty()) {
        _outcome = Outcome::PlatformUnavailable;
        _problem = firstWaylandProblem;
    }
}

void DisplayCheck::connectToX11Display()
{
    const std::string display = qgetenv("DISPLAY").toStdString();
    if (display.empty()) {
        const bool waylandSession =
            !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
        _outcome = waylandSession ? Outcome::NoXDisplay : Outcome::NoDisplay;
        _problem = waylandSession
            ? "Corvane needs an X display (DISPLAY is not set; on a Wayland desktop, Xwayland gives one)"
            : "Corvane needs a graphical session (DISPLAY is not set)";
        return;
    }
    // Asked for the screen's number, libxcb also refuses a screen that the
    // server does not have, as Xlib does when Qt opens the display; neither
    // refuses one that they read as a negative number.
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    const XScreenNumber written(display);
    int error = xcb_connection_has_error(connection);
    if (error == 0 && !written.readAsWritten())
        error = XCB_CONN_CLOSED_INVALID_SCREEN;
    if (error == 0) {
        _outcome = Outcome::XDisplayReached;
        _problem.clear();
        _display = display;
        _connection = connection;
        _descriptor = xcb_get_file_descriptor(connection);
        return;
    }
    xcb_disconnect(connection);
    if (error != XCB_CONN_CLOSED_INVALID_SCREEN) {
        _outcome = Outcome::XDisplayUnreachable;
        _problem = unreachableLine(display);
        return;
    }
    _outcome = Outcome::XScreenMissing;
    _problem =
        missingScreenLine(display, "DISPLAY", written.written().empty() ? std::to_string(screen) : written.written());
}

// Whether Qt gets to its X11 platform: it takes the first platform that sets
// itself up, and the check knows only Wayland's to fail.
bool DisplayCheck::triesX11(const std::vector<std::string>& platforms, bool waylandInstalled) const
{
    for (const std::string& platform : platforms) {
        if (platform == "xcb")
            return true;
        if (!platform.empty() && problemOfOtherThanX11(platform, waylandInstalled).empty())
            return false;
    }
    return false;
}

// Whether the display named on the command line answers is Qt's to judge;
// a screen that Qt's X11 platform would read as another one, past the
// server's list of screens, is refused here as DISPLAY's is.
void DisplayCheck::checkScreenOfArgument(const std::string& display, const std::vector<std::string>& platforms,
                                         bool waylandInstalled)
{
    const XScreenNumber screen(display);
    if (screen.readAsWritten() || !triesX11(platforms, waylandInstalled))
        return;
    _outcome = Outcome::XScreenMissing;
    _problem = missingScreenLine(display, "-display", screen.written());
}

// Where X11's display answers, connectToX11Display() has reached it.
void DisplayCheck::take(const std::string& platform)
{
    _platformTaken = platform;
    if (platform == "xcb")
        return;
    _outcome = Outcome::LeftToQt;
    _problem.clear();
}
