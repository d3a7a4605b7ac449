#pragma once
#include <chrono>
#include <functional>

// The application's end, whichever way it comes: the quit of the event loop
// (tray menu, the system's termination signals, the last window closed), or
// exit() called while the application runs (Qt's X platform plugin does so
// when the display connection breaks, as at the end of a desktop session;
// any other library may).
//
// Every way out first stops what runs on threads of its own (the connection
// provider, and with it the device library's listener, drivers and their
// threads) and then finishes: the settings' last write, then the log's
// footer. A failed write is the line before the footer; after the footer no
// log is made again (Logger::drop()). Static objects go only after that, so
// no thread of the device library is left running when they do.
//
// When the stop does not come back within the stop limit (a device driver
// whose thread never returns), the process ends anyway after one error line,
// the settings' write and the footer, with the status its way out names and
// without destroying the static objects (which would end it by abort()).
//
// Threads: run() and the at-exit end on the GUI thread. An exit() called on
// another thread cannot tear the GUI down: it finishes with a line saying so
// and ends the process with its status at once.
class ApplicationEnd {
public:
    // The stop limit when none is set: a device operation in progress may
    // take its own time to end (each of its exchanges waits up to 10 s for
    // the device), and the provider then waits up to 10 s for its workers.
    static constexpr std::chrono::milliseconds kDefaultStopLimit{30000};

    // stop ends what runs on other threads and then calls finish() (the
    // controller's destructor does both); stopAtExit does the same for an
    // end through exit(), where the windows are left as they are.
    ApplicationEnd(std::function<void()> stop, std::function<void()> stopAtExit);
    ApplicationEnd(const ApplicationEnd&) = delete;
    ApplicationEnd& operator=(const ApplicationEnd&) = delete;
    // An end that has not run by then is left to exit().
    ~ApplicationEnd();

    // The end after the event loop returned with status. Once per object;
    // an exit() after it does nothing more.
    void run(int status);

    // The settings' last write, then the footer. Once per process; later
    // calls do nothing. Any thread.
    static void finish();

    // For tests: how long the stop may take before the process ends without it.
    static void setStopLimit(std::chrono::milliseconds limit);

    // The end of an exit() called while the application runs, before exit()
    // itself destroys anything: the process's exit() calls it first (see
    // ApplicationEnd.cpp). Does nothing when no application runs.
    static void endBeforeExit(int status);

private:
    static void endAtExit(int status, void* end);
    static void endWithin(const std::function<void()>& stop, int status);
    static void endWithoutStop(const char* why, int status);

    const std::function<void()> _stop;
    const std::function<void()> _stopAtExit;
};
