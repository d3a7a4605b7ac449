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

}  // namespace

std::string DisplayCheck::problem(int argc, char** argv)
{
    if (platformChosenByArguments(argc, argv) || !qtWillOpenX11Display())
        return std::string();
    return x11Problem();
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

std::string DisplayCheck::x11Problem()
{
    const std::string display = environment("DISPLAY");
    if (display.empty())
        return "Corvane needs a graphical session (DISPLAY is not set)";
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (reached)
        return std::string();
    return "Corvane needs a graphical session: the display " + display
        + " (DISPLAY) cannot be reached (no X server answers there, or it refused the connection)";
}
