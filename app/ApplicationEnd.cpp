#include "ApplicationEnd.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "Logger.h"
#include "SettingsStore.h"

extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace {

std::mutex finishMutex;
bool finished = false;                    // under finishMutex
std::function<void()> beforeEndingAtOnce;  // set before the start-up
std::once_flag endingAtOnce;

std::atomic<ApplicationEnd*> current{nullptr};
std::atomic<bool> ending{false};
std::atomic<long long> stopLimitMs{ApplicationEnd::kDefaultStopLimit.count()};
pthread_t guiThread;

// Call with finishMutex held. endLog: Logger::drop(), or Logger::close()
// while other threads that may log go on.
void finishLocked(void (*endLog)())
{
    finished = true;
    VantorLib::SettingsStore::instance().flushAtExit();
    endLog();
}

}  // namespace

ApplicationEnd::ApplicationEnd(std::function<void()> stop, std::function<void()> stopAtExit)
    : _stop(std::move(stop)), _stopAtExit(std::move(stopAtExit))
{
    guiThread = pthread_self();
    current = this;
}

ApplicationEnd::~ApplicationEnd()
{
    current = nullptr;
}

void ApplicationEnd::run(int status)
{
    if (!ending.exchange(true))
        endWithin(_stop, status);
}

// The settings store is made before the handler is registered, so that it
// goes after the handler has run.
void ApplicationEnd::registerAtExit()
{
    static const bool registered = (VantorLib::SettingsStore::instance(), ::on_exit(endAtExit, nullptr) == 0);
    (void)registered;
}

void ApplicationEnd::finish()
{
    std::lock_guard<std::mutex> lock(finishMutex);
    if (!finished)
        finishLocked(VantorLib::Logger::drop);
}

void ApplicationEnd::setBeforeEndingAtOnce(std::function<void()> then)
{
    beforeEndingAtOnce = std::move(then);
}

void ApplicationEnd::setStopLimit(std::chrono::milliseconds limit)
{
    stopLimitMs = limit.count();
}

void ApplicationEnd::endBeforeExit(int status)
{
    endAtExit(status, nullptr);
}

// Only the GUI thread's first end stops the devices. An exit() on another
// thread cannot: the GUI thread goes on meanwhile (starting, running or
// ending). Nor can one that comes inside the end itself (the display going
// while the windows close): the stop it interrupted is not run again.
void ApplicationEnd::endAtExit(int status, void*)
{
    ApplicationEnd* const end = current;
    if (!end)
        return;
    if (!pthread_equal(pthread_self(), guiThread))
        endWithoutStop(" ERROR: Corvane was ended by exit() on a thread other than its main thread: it ends "
                       "without stopping its devices.",
                       status, WaitForFinish::Yes);
    else if (ending.exchange(true))
        endWithoutStop(" ERROR: Corvane was ended by exit() while it was ending: it ends without waiting for its "
                       "devices.",
                       status, WaitForFinish::No);
    else
        endWithin(end->_stopAtExit, status);
    endProcess(status);
}

// The stop runs on this thread; a watch ends the process when it does not
// come back in time.
void ApplicationEnd::endWithin(const std::function<void()>& stop, int status)
{
    const std::chrono::milliseconds limit(stopLimitMs.load());
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, limit, [&] { return stopped; }))
            return;
        lock.unlock();
        const QString line = QStringLiteral(" ERROR: Corvane's devices did not stop within %1 s at its end (a "
                                            "device driver does not come back): it ends without waiting for them.")
                                 .arg(limit.count() / 1000.0);
        endWithoutStop(line.toUtf8().constData(), status, WaitForFinish::Yes);
    });
    stop();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
    }
    changed.notify_one();
    watch.join();
}

// The settings and the footer, then the end of the process; nothing when
// the application has finished already (its stop is about to return), or
// when its finish is under way on this very thread.
void ApplicationEnd::endWithoutStop(const char* why, int status, WaitForFinish wait)
{
    {
        std::unique_lock<std::mutex> lock(finishMutex, std::defer_lock);
        if (wait == WaitForFinish::Yes)
            lock.lock();
        else if (!lock.try_lock())
            return;
        if (finished)
            return;
        VantorLib::Logger::write(QString::fromUtf8(why));
        finishLocked(VantorLib::Logger::close);
    }
    endProcess(status);
}

// Once the application has ended, the process ends without destroying its
// static objects: threads that the end does not stop (Qt's own, such as a
// page's network thread or the X platform's event reader) may still use
// them, and exit()'s destruction under them crashes now and then. A sanitizer
// build checks for leaks here, as exit() would have.
void ApplicationEnd::endProcess(int status)
{
    std::call_once(endingAtOnce, [] {
        if (beforeEndingAtOnce)
            beforeEndingAtOnce();
    });
    std::fflush(nullptr);
    if (__lsan_do_leak_check)
        __lsan_do_leak_check();
    ::_exit(status);
}

// exit() destroys the objects made after its handlers were registered before
// it runs them: a function's static table or a plugin's globals that the
// device threads still use when an exit() ends the process mid-sync. So the
// application's end runs before exit() starts, for an exit() of any library
// (Qt's X platform plugin and the X library call it when the display
// connection breaks): the program's own exit() is the one every library
// calls (it is exported for them). It hands over to the C library's only
// where no application runs.
extern "C" void exit(int status) noexcept
{
    ApplicationEnd::endBeforeExit(status);
    using Exit = void (*)(int);
    static const auto libraryExit = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));
    libraryExit(status);
    __builtin_unreachable();
}
