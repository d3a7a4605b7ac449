#pragma once
#include <string>
#include <vector>

// The platforms that Qt 5 on Linux tries as its application object is made,
// in its order, read from the command line and the environment before that
// object exists: the "-platform" argument, else QT_QPA_PLATFORM, else Qt's
// own choice, X11 ("xcb"), with "wayland" tried first in a Wayland session
// (XDG_SESSION_TYPE=wayland, whatever the desktop: this Qt has no exception
// for GNOME). Qt takes the first one whose plugin loads and sets itself up;
// when none does, it aborts. The names are as Qt looks their plugins up:
// lower-case, without the arguments after a colon.
//
// And where Qt looks for platform plugins, and whether a Wayland one is
// among them: the Wayland plugins are not part of Qt's base and are
// installed on their own.
class QtPlatformChoice {
public:
    static std::vector<std::string> platforms(int argc, char** argv);
    // Where those platforms are named: "-platform", "QT_QPA_PLATFORM", or
    // empty where Qt chooses them itself.
    static std::string namedBy(int argc, char** argv);

    // The folder QT_QPA_PLATFORM_PLUGIN_PATH names, and "platforms" below
    // each folder of QT_PLUGIN_PATH and below Qt's own plugin folder.
    static std::vector<std::string> pluginFolders();

    static bool isWayland(const std::string& platform);
    // Whether one of the folders holds a Wayland platform plugin
    // (libqwayland-generic.so, libqwayland-egl.so, ...).
    static bool hasWaylandPlugin(const std::vector<std::string>& folders);

    // The X display that Qt's X11 platform opens where the command line
    // names one ("-display <name>"); empty where it opens DISPLAY's. Qt
    // takes the argument out of the command line as it makes its
    // application object: ask before.
    static std::string displayArgument(int argc, char** argv);

private:
    // The value after "-<option>" or "--<option>"; the last one counts.
    static std::string optionValue(int argc, char** argv, const std::string& option);
    static std::string platformList(int argc, char** argv);
};
