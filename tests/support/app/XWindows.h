#pragma once
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

struct xcb_connection_t;

// What a user sees of the windows on an X display, read as another client
// of that display, and the close that a window manager sends when the
// user clicks a window's ×. For tests that run Corvane on an X server of
// their own.
//
// One thread; waits are bounded by the tests' hang limit and wake on the
// display's events, not on a timer.
class XWindows {
public:
    using Window = std::uint32_t;

    explicit XWindows(const QString& display);
    ~XWindows();
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    bool connected() const;

    // The title the desktop shows (_NET_WM_NAME, else WM_NAME); empty for a
    // window without one.
    QString title(Window window) const;
    // Mapped, and every window above it too.
    bool viewable(Window window) const;
    // The windows of the process pid that are on screen as windows of their
    // own (children of the root window), in stacking order.
    std::vector<Window> shownWindowsOf(qint64 pid) const;
    // Whether a window of the process pid is on screen inside a window of
    // another client: an icon that a tray took in.
    bool dockedElsewhere(qint64 pid) const;

    // Whether a tray owns the screen's tray selection: a program that docks
    // the icons of others runs.
    bool trayRuns() const;

    // WM_DELETE_WINDOW, as a window manager asks a window to close.
    bool close(Window window);

    // Waits until condition holds, checking it again after each change of
    // the windows' tree and of their properties (titles among them); false
    // when it does not within the hang limit.
    bool waitUntil(const std::function<bool()>& condition);

private:
    std::uint32_t atom(const char* name) const;
    QString property(Window window, const char* name) const;
    Window parent(Window window) const;
    std::vector<Window> childrenOf(Window window) const;
    qint64 pidOf(Window window) const;
    void windowsBelow(Window window, std::vector<Window>& windows) const;
    // Events of every window's children and properties, so that a wait
    // sees whatever changes in the tree.
    void selectEventsOfTree();
    bool waitForEvent(int timeoutMs);

    int _screenNumber = 0;
    xcb_connection_t* _connection;
    Window _root = 0;
    std::set<Window> _selected;
};
