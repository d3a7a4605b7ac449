#pragma once
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "kelvo/core/api_gate.hpp"
#include "kelvo/core/disposer.hpp"
#include "kelvo/core/message.hpp"
#include "kelvo/millis.hpp"

namespace kelvo {
class listener;

namespace core {
class connection;
class query;

// The one process-wide object joining drivers, listeners and device
// sessions. Every change to its tables is made by the engine thread, which
// works off a queue of messages; everybody else only queues them.
//
// Threads: the engine thread starts with the first message queued while
// none runs and ends when its queue is empty and no listener is attached;
// the detach of the last listener joins it, and so does a later post (or
// the destructor) when it ended by itself.
//
// Locks: the API gate serialises attach, detach and the suspension of the
// drivers (held from suspend_drivers() to resume_drivers()); it is taken
// after the caller's own mutex and never by the engine thread. The queue
// mutex guards the queue and the engine thread's handle.
class engine {
public:
    static engine& instance();

    engine(engine const&) = delete;
    engine& operator=(engine const&) = delete;
    ~engine();

    // Listener entry points (kelvo::listener).
    static void attach(kelvo::listener& l);
    // Returns once the listener's event threads have been handed over and no
    // callback of it runs any more; after the last listener also once the
    // drivers have been stopped and the engine thread has ended.
    static void detach(kelvo::listener& l);
    static bool attached(kelvo::listener const& l);
    static bool detached(kelvo::listener const& l);

    static void start_drivers();
    static void stop_drivers();
    // The power driver, holding `m`: true when the drivers will be
    // suspended, after which the caller waits on `c`; the API mutex then
    // stays locked until resume_drivers(), which the same thread calls.
    static bool suspend_drivers(std::mutex& m, std::condition_variable& c);
    static void resume_drivers(std::mutex& m, std::condition_variable& c);

    // Moves the threads out of `threads` and hands them to the disposer.
    static void dispose(std::set<std::thread*>& threads, std::function<void()>& done, session* s);
    static void dispose(std::list<std::thread*>* threads, std::function<void()>& done, session* s);
    static core::disposer& disposer();

    void post(message* m);
    // Processes the query at once on the engine thread; elsewhere queues it
    // and waits until the engine thread has processed it.
    void send(query* q);

    // Engine thread only: whether the drivers have been started (and not
    // stopped since) and whether they are suspended now.
    bool drivers_started() const { return drivers_started_; }
    void set_drivers_started(bool started) { drivers_started_ = started; }
    bool drivers_suspended() const { return drivers_suspended_; }
    void set_drivers_suspended(bool suspended) { drivers_suspended_ = suspended; }
    // Set while the drivers are being stopped, so that a power driver
    // waiting to suspend them gives up instead of holding up their stop.
    void set_drivers_stopping(bool stopping) { api_gate_.set_stopping(stopping); }

private:
    engine();

    void main();
    void run_thread(std::unique_lock<std::mutex>& queue_lock);
    void join_ended_thread();
    bool thread_running();

    drivers drivers_;
    sessions sessions_;
    std::list<message*> messages_;
    listeners listeners_;
    std::mutex queue_mutex_;
    std::condition_variable queue_condition_;
    api_gate api_gate_;
    core::disposer disposer_;

    // Guarded by the queue mutex: the engine thread in thread_ has returned,
    // or has listeners attached (it will not end by itself).
    bool ended_ = false;
    bool listening_ = false;
    std::condition_variable ended_condition_;

    bool drivers_started_ = false;
    bool drivers_suspended_ = false;

    static std::thread thread_;
};

}  // namespace core
}  // namespace kelvo
