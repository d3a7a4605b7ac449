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

namespace {

std::mutex finishMutex;
bool finished = false;  // under finishMutex

std::atomic<ApplicationEnd*> current{nullptr};
std::atomic<bool> ending{false};
std::atomic<long long> stopLimitMs{ApplicationEnd::kDefaultStopLimit.count()};
pthread_t guiThread;

// Call with finishMutex held.
void finishLocked()
{
    finished = true;
    VantorLib::SettingsStore::instance().flushAtExit();
    VantorLib::Logger::drop();
}

}  // namespace

// exit() runs its handlers and the destructors of static objects in the
// reverse order of their making: the handler is registered once the
// controller has started the device library (whose engine is a static
// object) and after the settings store was made, so it runs before either
// goes.
ApplicationEnd::ApplicationEnd(std::function<void()> stop, std::function<void()> stopAtExit)
    : _stop(std::move(stop)), _stopAtExit(std::move(stopAtExit))
{
    guiThread = pthread_self();
    current = this;
    static const bool registered = (VantorLib::SettingsStore::instance(), ::on_exit(endAtExit, nullptr) == 0);
    (void)registered;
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

void ApplicationEnd::finish()
{
    std::lock_guard<std::mutex> lock(finishMutex);
    if (!finished)
        finishLocked();
}

void ApplicationEnd::setStopLimit(std::chrono::milliseconds limit)
{
    stopLimitMs = limit.count();
}

void ApplicationEnd::endBeforeExit(int status)
{
    endAtExit(status, nullptr);
}

void ApplicationEnd::endAtExit(int status, void*)
{
    ApplicationEnd* const end = current;
    if (!end || ending.exchange(true))
        return;
    if (!pthread_equal(pthread_self(), guiThread)) {
        endWithoutStop(" ERROR: Corvane was ended by exit() on a thread other than its main thread: it ends "
                       "without stopping its devices.",
                       status);
        return;
    }
    endWithin(end->_stopAtExit, status);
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
        endWithoutStop(line.toUtf8().constData(), status);
    });
    stop();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
    }
    changed.notify_one();
    watch.join();
}

// The settings and the footer, then the end of the process without the
// destruction of static objects; nothing when the application has finished
// already (its stop is about to return).
void ApplicationEnd::endWithoutStop(const char* why, int status)
{
    {
        std::lock_guard<std::mutex> lock(finishMutex);
        if (finished)
            return;
        VantorLib::Logger::write(QString::fromUtf8(why));
        finishLocked();
    }
    std::fflush(nullptr);
    ::_exit(status);
}

// exit() destroys the objects made after its handlers were registered before
// it runs them: a function's static table or a plugin's globals that the
// device threads still use when an exit() ends the process mid-sync. So the
// application's end runs before exit() starts, for an exit() of any library
// (Qt's X platform plugin calls it when the display connection breaks): the
// program's own exit() is the one every library calls (it is exported for
// them), and it hands over to the C library's once the application has ended.
extern "C" void exit(int status) noexcept
{
    ApplicationEnd::endBeforeExit(status);
    using Exit = void (*)(int);
    static const auto libraryExit = reinterpret_cast<Exit>(::dlsym(RTLD_NEXT, "exit"));
    libraryExit(status);
    __builtin_unreachable();
}
