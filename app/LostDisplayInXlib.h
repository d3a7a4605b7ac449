#pragma once
#include <QString>
#include <QtGlobal>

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
// Qt's X platform puts its own handler in place right after Xlib has opened
// the display: it warns that "The X11 connection broke" and then hands the
// end to Xlib's, which prints its message. While this object is armed, that
// warning, where the check's display has gone, ends the process with the
// display's line in the same way (see qtMessage()).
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

    // Given each of Qt's messages, on the thread that sends it: while armed,
    // Qt's warning that the X11 connection broke ends the process where the
    // check's display has gone; any other message, or that one where the
    // display still answers, returns.
    void qtMessage(QtMsgType type, const QString& text) const;

private:
    static int handle(_XDisplay* display);
    // Ends the process with the display's line where the check's display
    // has gone; returns where it still answers.
    void endWhereDisplayLost() const;

    const DisplayCheck& _display;
};
