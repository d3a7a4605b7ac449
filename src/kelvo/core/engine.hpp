#pragma once
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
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
class attachment;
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

    // Drivers and their links, from their own threads: the engine owns a
    // published link until it has withdrawn, closed and deleted it.
    static void publish(unsigned long long device_id, connection* link, kelvo::millis delay);
    static void withdraw(unsigned long long device_id, connection* link);
    static void idling(unsigned long long device_id);
    static void battery_status_change(unsigned long long device_id, int percent);
    static void battery_status_change(unsigned long long device_id, int percent, bool charging);
    static void sync_required(unsigned long long device_id);
    static void notification_received(unsigned long long device_id, int id, std::string const& data);

    // The engine's own messages: expose and conceal run at once on the
    // engine thread and wait elsewhere.
    static void expose(unsigned long long device_id, kelvo::millis delay);
    static void conceal(unsigned long long device_id);
    static void expanded(unsigned long long device_id, kelvo::millis delay);
    static void reduced(unsigned long long device_id);
    // An event thread, started for `to` and `s`, that will end right away.
    static void completed(std::thread::id const& thread, attachment& to, std::shared_ptr<session> const& s);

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

    // Engine thread only: the shares that event threads hold of the
    // attached listeners and of the sessions. A session is deleted when
    // the engine and every event thread have let go of it.
    std::shared_ptr<attachment> attach_attachment(kelvo::listener& l);
    std::shared_ptr<attachment> detach_attachment(kelvo::listener& l);
    std::shared_ptr<attachment> const& attachment_of(kelvo::listener* l);
    // Whether `to` is its listener's attachment now (not detached since).
    bool is_attached(attachment const& to) const;
    session* keep_session(std::shared_ptr<session> s);
    std::shared_ptr<session> const& shared(session* s);
    std::shared_ptr<session> let_go(session* s);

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
    std::map<kelvo::listener*, std::shared_ptr<attachment>> attachments_;
    std::map<session*, std::shared_ptr<session>> shared_sessions_;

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
