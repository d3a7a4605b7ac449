#pragma once
#include <QByteArray>

// Whether a tray owns the tray selection (_NET_SYSTEM_TRAY_S<screen>) of an
// X display now, asked of the X server itself on a short-lived connection
// of Corvane's own. The selection loses its owner as the tray's window ends
// or the tray program leaves the server.
//
// Any thread; each question opens and ends its own connection.
class TraySelection {
public:
    enum class Owner {
        None,
        Some,
        Unknown,  // the display could not be asked
    };

    // display as X names it (":0", ":1.1"), empty for DISPLAY's; the screen
    // is the display's own, as with Qt's X11 platform.
    static Owner owner(const QByteArray& display);
};
