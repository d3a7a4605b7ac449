#include "DisplayCheck.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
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

}  // namespace

DisplayCheck::DisplayCheck(int argc, char** argv)
{
    if (!platformChosenByArguments(argc, argv) && qtWillOpenX11Display())
        connectToX11Display();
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

void DisplayCheck::release()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_connection)
        xcb_disconnect(_connection);
    _connection = nullptr;
}

// Qt takes "-platform" and "-display" (also with two dashes) from the
// command line; a start that names them is left to Qt.
bool DisplayCheck::platformChosenByArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (startsWith(argument, "--"))
            argument.erase(0, 1);
        if (startsWith(argument, "-platform") || startsWith(argument, "-display"))
            return true;
    }
    return false;
}

// X11 is Qt 5's own choice on Linux, unless QT_QPA_PLATFORM names another
// platform or a Wayland session may make Qt choose Wayland.
bool DisplayCheck::qtWillOpenX11Display()
{
    const std::string platform = environment("QT_QPA_PLATFORM");
    if (!platform.empty())
        return platform == "xcb" || startsWith(platform, "xcb:");
    return environment("WAYLAND_DISPLAY").empty() && environment("XDG_SESSION_TYPE") != "wayland";
}

std::string DisplayCheck::unreachableLine(const std::string& display)
{
    return "Corvane needs a graphical session: the display " + display
        + " (DISPLAY) cannot be reached (no X server answers there, or it refused the connection)";
}

void DisplayCheck::connectToX11Display()
{
    const std::string display = environment("DISPLAY");
    if (display.empty()) {
        _problem = "Corvane needs a graphical session (DISPLAY is not set)";
        return;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0) {
        _display = display;
        _connection = connection;
        return;
    }
    xcb_disconnect(connection);
    _problem = unreachableLine(display);
}
