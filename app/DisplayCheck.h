#pragma once
#include <string>

// Whether the display Qt's platform plugin is about to open can be reached.
// Asked before the QApplication is built: when the X11 plugin cannot connect,
// Qt ends the process with abort() and a long message about reinstalling.
// Reads the environment and the arguments only; call it from main()'s
// thread before any Qt application object exists.
class DisplayCheck {
public:
    // The one line to show when Qt would open an X11 display that cannot be
    // reached (or DISPLAY is not set); empty when it can be reached, and when
    // Qt is told to use another platform or may choose Wayland, which are
    // left to Qt.
    static std::string problem(int argc, char** argv);

private:
    static bool platformChosenByArguments(int argc, char** argv);
    static bool qtWillOpenX11Display();
    static std::string x11Problem();
};
