/*
 * Reads an X display as an ordinary xcb client, walking the window tree, reading window properties
 * and the tray selection, and sends the close request a window manager would send. Every reply
 * that xcb allocates is wrapped so that it is freed on return. waitUntil first selects structure
 * and property events on every window in the tree, then checks the condition, then blocks on the
 * connection's descriptor until an event arrives or the hang limit runs out. Events serve only as
 * wake-ups and are discarded.
 */
#include "support/app/XWindows.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

#include "support/hang_limit.hpp"

namespace {

// xcb replies are malloc'd by the library and must be released with free.
template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> owned(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

}  // namespace

XWindows::XWindows(const QString& display)
    : _connection(xcb_connect(display.toLocal8Bit().constData(), &_screenNumber))
{
    if (!connected())
        return;
    _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
}

XWindows::~XWindows()
{
    // xcb_connect returns a connection object even when connecting fails, and that object still
    // has to be released here.
    xcb_disconnect(_connection);
}

bool XWindows::connected() const
{
    return xcb_connection_has_error(_connection) == 0;
}

QString XWindows::title(Window window) const
{
    const QString name = property(window, "_NET_WM_NAME");
    // _NET_WM_NAME is tried first; when it is empty or absent, WM_NAME is used.
    return name.isEmpty() ? property(window, "WM_NAME") : name;
}

bool XWindows::viewable(Window window) const
{
    const auto attributes = owned(
        xcb_get_window_attributes_reply(_connection, xcb_get_window_attributes(_connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::vector<XWindows::Window> XWindows::shownWindowsOf(qint64 pid) const
{
    std::vector<Window> shown;
    // Only direct children of the root are considered, which is what counts as on screen as a
    // window of its own.
    for (Window window : childrenOf(_root))
        if (pidOf(window) == pid && viewable(window))
            shown.push_back(window);
    return shown;
}

bool XWindows::dockedElsewhere(qint64 pid) const
{
    std::vector<Window> windows;
    windowsBelow(_root, windows);
    return std::any_of(windows.begin(), windows.end(), [this, pid](Window window) {
        if (pidOf(window) != pid)
            return false;
        // A window counts when its parent is not the root and belongs to another pid. For example,
        // window 7 of pid 100 inside window 5 of pid 200 counts, but not inside a frame of pid
        // 100.
        const Window holder = parent(window);
        return holder != _root && pidOf(holder) != pid && viewable(window);
    });
}

bool XWindows::trayRuns() const
{
    // The selection name is numbered by screen, e.g. _NET_SYSTEM_TRAY_S0 for screen 0.
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(_screenNumber);
    const auto owner = owned(
        xcb_get_selection_owner_reply(_connection, xcb_get_selection_owner(_connection, atom(selection.constData())), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool XWindows::close(Window window)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With propagation off and an empty event mask, the event goes to the client that created the
    // window. The flush result, positive on success, is the return value.
    xcb_send_event(_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    return xcb_flush(_connection) > 0;
}

bool XWindows::waitUntil(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(test_limits::kHangLimitMs);
    for (;;) {
        selectEventsOfTree();
        if (condition())
            return true;
        // Past the deadline the remaining time is 0, so the poll returns at once, and the
        // condition is checked one last time.
        if (!waitForEvent(int(deadline.remainingTime())))
            return condition();
    }
}

std::uint32_t XWindows::atom(const char* name) const
{
    const auto reply = owned(
        xcb_intern_atom_reply(_connection, xcb_intern_atom(_connection, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

QString XWindows::property(Window window, const char* name) const
{
    // Reads at most 1024 four-byte units (4096 bytes). Only 8-bit text properties are accepted;
    // others give an empty string.
    const auto reply = owned(xcb_get_property_reply(
        _connection, xcb_get_property(_connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!reply || reply->format != 8)
        return QString();
    const char* text = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return reply->type == atom("UTF8_STRING") ? QString::fromUtf8(text, length) : QString::fromLatin1(text, length);
}

XWindows::Window XWindows::parent(Window window) const
{
    const auto tree = owned(xcb_query_tree_reply(_connection, xcb_query_tree(_connection, window), nullptr));
    return tree ? tree->parent : XCB_WINDOW_NONE;
}

qint64 XWindows::pidOf(Window window) const
{
    const auto reply = owned(xcb_get_property_reply(
        _connection, xcb_get_property(_connection, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
        nullptr));
    // A missing _NET_WM_PID, or a value that is not a single 32-bit CARDINAL, yields 0.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

std::vector<XWindows::Window> XWindows::childrenOf(Window window) const
{
    const auto tree = owned(xcb_query_tree_reply(_connection, xcb_query_tree(_connection, window), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<Window>(children, children + xcb_query_tree_children_length(tree.get()));
}

void XWindows::windowsBelow(Window window, std::vector<Window>& windows) const
{
    for (Window child : childrenOf(window)) {
        windows.push_back(child);
        // Depth first: each child is followed by all of its descendants before the next sibling.
        windowsBelow(child, windows);
    }
}

// Selecting before looking: a change after the look is an event, one before
// it is seen by the look.
void XWindows::selectEventsOfTree()
{
    std::vector<Window> windows{_root};
    windowsBelow(_root, windows);
    // Structure news brings also what a tray tells the root window when it
    // takes the tray's selection.
    const std::uint32_t mask =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::set<Window> selected;
    for (Window window : windows) {
        // A mask is set only on windows not yet selected, so each wait sends requests only for
        // newly created windows.
        if (_selected.count(window) == 0)
            xcb_change_window_attributes(_connection, window, XCB_CW_EVENT_MASK, &mask);
        selected.insert(window);
    }
    _selected.swap(selected);  // a window gone takes its number with it
    xcb_flush(_connection);
}

// Takes every event queued, or waits for the next one.
bool XWindows::waitForEvent(int timeoutMs)
{
    bool any = false;
    // Queued events are dropped; their arrival alone means the tree may have changed.
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
        std::free(event);
        any = true;
    }
    if (any)
        return true;
    pollfd descriptor = {xcb_get_file_descriptor(_connection), POLLIN, 0};
    // A negative timeout is clamped to 0, and a timeout or a poll error ends the wait as false.
    if (::poll(&descriptor, 1, std::max(timeoutMs, 0)) <= 0)
        return false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection))
        std::free(event);
    // A broken connection also makes the descriptor readable, so the connection state decides the
    // result.
    return connected();
}
