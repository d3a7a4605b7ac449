#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct xcb_connection_t;

// Whether Qt will find the display it is about to open. Asked before the
// QApplication is built: when no platform sets itself up, Qt ends the
// process with abort() and a long message about reinstalling.
//
// It follows Qt's own choice (QtPlatformChoice): X11, unless Qt is told to
// use another platform, or a Wayland session has Qt try its Wayland
// platform first and that plugin is installed and the Wayland display
// answers. Where Qt would use X11 it needs an X display that answers and
// has the screen that DISPLAY names (on a Wayland desktop, Xwayland's);
// where Qt is told to use Wayland only, its plugin and its display; where
// it would use another platform, that is left to Qt. A display that the
// command line names ("-display") is Qt's to reach: the check refuses only
// a screen of it that Qt's X11 platform would read as another.
//
// The check's connection to the X display stays open until release(), which
// the start-up calls once Qt has made its own: an X server resets when its
// last client leaves (unless started with -noreset, which a fresh Xvfb is
// not), and a connection that comes during the reset is refused. A check
// that left at once would be that last client on a server without others,
// and Qt's connection right after it would fail now and then.
//
// Reads the environment and the arguments only. Made on main()'s thread
// before any Qt application object exists, and released there.
class DisplayCheck {
public:
    enum class Outcome {
        XDisplayReached,      // Qt will use X11, whose display answers
        LeftToQt,             // Qt will use another platform, or a display named on the command line
        NoDisplay,            // Qt will use X11; no display is named at all
        NoXDisplay,           // Qt will use X11; DISPLAY is not set, a Wayland session is named
        XDisplayUnreachable,  // Qt will use X11; no X server answers on DISPLAY
        XScreenMissing,       // Qt will use X11; the X server on DISPLAY has no such screen, or -display names one
                              // that Qt would read as another
        PlatformUnavailable,  // Qt is told to use Wayland only, which lacks its plugin or its display here
    };

    // Looks for platform plugins where Qt does.
    DisplayCheck(int argc, char** argv);
    // Looks for platform plugins in these folders only.
    DisplayCheck(int argc, char** argv, const std::vector<std::string>& pluginFolders);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    Outcome outcome() const { return _outcome; }

    // The one line to show where Qt would find no display: empty where it
    // would (XDisplayReached, LeftToQt).
    const std::string& problem() const { return _problem; }

    // The platforms Qt tries, in its order, as QT_QPA_PLATFORM lists them.
    const std::string& platforms() const { return _platforms; }

    // The platform that Qt would take, as the check judges: "xcb" where its
    // X display answers, a Wayland name where its plugin and display are
    // there, else the first other name (offscreen, Qt's debugging
    // platforms, a name the check does not know: those are Qt's to judge).
    // Empty where it would take none, and where the display is named on the
    // command line.
    const std::string& platformTaken() const { return _platformTaken; }

    // The one line of the first platform that Qt would try before that and
    // find unusable here (an X display that cannot be used, Wayland without
    // its plugin or display); empty where there is none.
    const std::string& passedOver() const { return _passedOver; }

    // Whether the check reached an X11 display that has stopped answering
    // since: a round trip on the check's connection while it is open, else
    // a new connection that is left at once (so ask only while Qt's own
    // connection keeps the server from resetting, or when it has broken).
    // False when no X11 display was reached. Any thread.
    bool displayLost() const;

    // Whether the X server has ended the check's connection while it is
    // still open (it went, or cut its clients off), waiting for that at most
    // waitMs. Safe in a signal handler: no lock, no allocation. False once
    // released, also where release() comes during the wait (its own end of
    // the connection is no loss), and when no X11 display was reached.
    bool connectionEnded(int waitMs) const noexcept;

    // The one line for a display that the check reached and that has been
    // lost since: the line of a display that cannot be reached.
    std::string lostLine() const { return unreachableLine(_display); }

    // Ends the check's connection; call once Qt's own exists. Later calls do
    // nothing.
    void release();

private:
    static bool displayChosenByArguments(int argc, char** argv);
    static bool waylandDisplayAnswers();
    static std::string unreachableLine(const std::string& display);
    static std::string missingScreenLine(const std::string& display, const char* namedBy, const std::string& screen);
    // The one line where Qt's Wayland platform would not set itself up here; empty where it would.
    std::string waylandProblem(bool waylandInstalled) const;
    std::string platformUnavailableLine(const std::string& reason, const std::string& remedy) const;
    // The one line of a platform that Qt would not take here; empty where it would.
    std::string problemOf(const std::string& platform, bool waylandInstalled);
    std::string problemOfOtherThanX11(const std::string& platform, bool waylandInstalled) const;
    void checkPlatforms(const std::vector<std::string>& platforms, bool waylandInstalled);
    void connectToX11Display();
    bool triesX11(const std::vector<std::string>& platforms, bool waylandInstalled) const;
    void checkScreenOfArgument(const std::string& display, const std::vector<std::string>& platforms,
                               bool waylandInstalled);
    void take(const std::string& platform);

    Outcome _outcome = Outcome::LeftToQt;
    std::string _problem;
    std::string _platforms;
    std::string _platformsNamedBy;
    std::string _platformTaken;
    std::string _passedOver;
    std::string _display;  // the X11 display reached; empty when none was
    mutable std::mutex _mutex;
    xcb_connection_t* _connection = nullptr;  // under _mutex
    // _connection's socket while it is open; -1 from the moment release() begins
    std::atomic<int> _descriptor{-1};
};
