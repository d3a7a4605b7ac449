#pragma once
#include <chrono>
#include <functional>

// The application's end, whichever way it comes: the quit of the event loop
// (tray menu, the system's termination signals, the last window closed), or
// exit() called at any moment from the start on (Qt's X platform plugin and
// the X library do so when the display connection breaks, as at the end of
// a desktop session or while the application starts; any other library
// may).
//
// Every way out first stops what runs on threads of its own (the connection
// provider, and with it the device library's listener, drivers and their
// threads) and then finishes: the settings' last write, then the log's
// footer. A failed write is the line before the footer; after the footer no
// log is made again (Logger::drop()). Static objects go only after that, so
// no thread of the device library is left running when they do: after the
// event loop, as main() returns; at an exit(), not at all, as threads of Qt
// that the end does not stop (a page's network thread) may still use them.
//
// The end is made first thing in the start-up and kept until main()
// returns, so that it is there before the first thread of Qt or of the
// device library starts; registerAtExit() follows once the device library
// runs.
//
// When the stop does not come back within the stop limit (a device driver
// whose thread never returns), the process ends anyway after one error line,
// the settings' write and the footer, with the status its way out names and
// without destroying the static objects (which would end it by abort()).
//
// Threads: the end is made, run() and the at-exit end run on the GUI thread.
// An exit() called on another thread can neither stop the devices nor tear
// anything down while the GUI thread goes on (starting, running or ending):
// it finishes with a line saying so, unless finished already, and ends the
// process with its status at once. So does an exit() inside the end itself
// (the display going while the windows close).
class ApplicationEnd {
public:
    // The stop limit when none is set: a device operation in progress may
    // take its own time to end (each of its exchanges waits up to 10 s for
    // the device), and the provider then waits up to 10 s for its workers.
    static constexpr std::chrono::milliseconds kDefaultStopLimit{30000};

    // stop ends what runs on other threads and then calls finish() (the
    // controller's destructor does both); stopAtExit does the same for an
    // end through exit(), where the windows are left as they are: it may
    // come at any moment of the start-up, before or while the controller is
    // made.
    ApplicationEnd(std::function<void()> stop, std::function<void()> stopAtExit);
    ApplicationEnd(const ApplicationEnd&) = delete;
    ApplicationEnd& operator=(const ApplicationEnd&) = delete;
    // An end that has not run by then is left to exit().
    ~ApplicationEnd();

    // The end after the event loop returned with status. Once per object;
    // an exit() after it does nothing more.
    void run(int status);

    // Call once the device library has started. An exit of the C library's
    // own (a return from main(), a call inside the C library), which does
    // not come through the program's exit(), then still runs the end before
    // the static objects made so far go (the device library's engine, the
    // settings store): exit() runs its handlers and destroys static objects
    // in the reverse order of their making. Once per process; later calls do
    // nothing.
    static void registerAtExit();

    // The settings' last write, then the footer. Once per process; later
    // calls do nothing. Any thread.
    static void finish();

    // Runs once, on the thread that ends the process, right before an end
    // that destroys no static objects (an exit(), the stop limit), once the
    // log has its footer: for a program whose static objects or exit
    // handlers would clean up (a private folder, helper processes). Set
    // before the start-up.
    static void setBeforeEndingAtOnce(std::function<void()> then);

    // For tests: how long the stop may take before the process ends without it.
    static void setStopLimit(std::chrono::milliseconds limit);

    // The end of an exit() called while the application starts, runs or
    // ends: the process's exit() calls it first (see ApplicationEnd.cpp),
    // and it ends the process itself, destroying nothing. Returns only when
    // no end exists.
    static void endBeforeExit(int status);

private:
    enum class WaitForFinish { Yes, No };

    static void endAtExit(int status, void* end);
    static void endWithin(const std::function<void()>& stop, int status);
    static void endWithoutStop(const char* why, int status, WaitForFinish wait);
    [[noreturn]] static void endProcess(int status);

    const std::function<void()> _stop;
    const std::function<void()> _stopAtExit;
};
