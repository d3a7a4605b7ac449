#pragma once
#include <mutex>
#include <string>

struct xcb_connection_t;

// Whether the display Qt's platform plugin is about to open can be reached.
// Asked before the QApplication is built: when the X11 plugin cannot connect,
// Qt ends the process with abort() and a long message about reinstalling.
//
// The check's connection stays open until release(), which the start-up
// calls once Qt has made its own: an X server resets when its last client
// leaves (unless started with -noreset, which a fresh Xvfb is not), and a
// connection that comes during the reset is refused. A check that left at
// once would be that last client on a server without others, and Qt's
// connection right after it would fail now and then.
//
// Reads the environment and the arguments only. Made on main()'s thread
// before any Qt application object exists, and released there.
class DisplayCheck {
public:
    DisplayCheck(int argc, char** argv);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // The one line to show when Qt would open an X11 display that cannot be
    // reached (or DISPLAY is not set); empty when it can be reached, and when
    // Qt is told to use another platform or may choose Wayland, which are
    // left to Qt.
    const std::string& problem() const { return _problem; }

    // Whether the check reached an X11 display that has stopped answering
    // since: a round trip on the check's connection while it is open, else
    // a new connection that is left at once (so ask only while Qt's own
    // connection keeps the server from resetting, or when it has broken).
    // False when no X11 display was reached. Any thread.
    bool displayLost() const;

    // The one line for a display that the check reached and that has been
    // lost since: the line of a display that cannot be reached.
    std::string lostLine() const { return unreachableLine(_display); }

    // Ends the check's connection; call once Qt's own exists. Later calls do
    // nothing.
    void release();

private:
    static bool platformChosenByArguments(int argc, char** argv);
    static bool qtWillOpenX11Display();
    static std::string unreachableLine(const std::string& display);
    void connectToX11Display();

    std::string _problem;
    std::string _display;  // the X11 display reached; empty when none was
    mutable std::mutex _mutex;
    xcb_connection_t* _connection = nullptr;  // under _mutex
};
