#pragma once

// Whether a tray of the notification-item kind (a StatusNotifierHost, over
// the session bus) is registered with the desktop's StatusNotifierWatcher.
// Where one is, Qt shows the tray icon there instead of docking it into an
// X tray, and the desktop may have no X tray at all.
//
// GUI thread: it uses Qt's connection to the session bus.
class StatusNotifierHost {
public:
    // False without a session bus or a watcher, and where the watcher does
    // not answer within a second.
    static bool registered();
};
