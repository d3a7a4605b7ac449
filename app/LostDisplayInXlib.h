#pragma once

class DisplayCheck;
struct _XDisplay;

// Xlib, through which Qt's X platform opens its display, ends the process
// itself where the display goes while it opens it: its own message (two
// lines about a fatal IO error, or one about a broken connection) and exit
// status 1, before Qt has put its own handler of such a loss in place.
// While this object is armed, that end says the display's one line instead,
// as at any other loss of its display, and ends through exit(1) as Xlib
// would; where the check's display still answers, Xlib's own end stays.
//
// One armed at a time: armed when made, on main()'s thread before the
// QApplication, and disarmed there once Qt's platform is set up. A handler
// that Qt put in place meanwhile stays.
class LostDisplayInXlib {
public:
    explicit LostDisplayInXlib(const DisplayCheck& display);
    ~LostDisplayInXlib();
    LostDisplayInXlib(const LostDisplayInXlib&) = delete;
    LostDisplayInXlib& operator=(const LostDisplayInXlib&) = delete;

    // Later calls do nothing.
    void disarm();

private:
    static int handle(_XDisplay* display);

    const DisplayCheck& _display;
};
