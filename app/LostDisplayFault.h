#pragma once
#include <csignal>
#include <string>

class DisplayCheck;

// Qt's X platform reads the replies to its first requests (the atoms it
// interns) without looking whether they came: where the display goes while
// the platform sets itself up, it reads through a null pointer. While this
// object is armed, a segmentation fault that comes once the X server has
// ended the start-up check's connection is that loss: Corvane ends with the
// display's one line on the standard error and exit status 1, as at any
// other loss of its display, with nothing run at exit (only Qt's set-up has
// begun, and a signal handler may do no more than that). Any other fault goes
// to the handler that was there before (the default one: a core dump), as if
// this object were not there.
//
// One armed at a time: armed when made, on main()'s thread before the
// QApplication, and disarmed there once Qt's platform is set up, before
// the check's connection is released. The fault may come on any thread.
class LostDisplayFault {
public:
    explicit LostDisplayFault(const DisplayCheck& display);
    ~LostDisplayFault();
    LostDisplayFault(const LostDisplayFault&) = delete;
    LostDisplayFault& operator=(const LostDisplayFault&) = delete;

    // The handler that was there before is back; later calls do nothing.
    void disarm();

private:
    static void handle(int signal, siginfo_t* info, void* context);

    const DisplayCheck& _display;
    const std::string _line;  // the display's line, with its line end
    struct sigaction _previous = {};
};
