#include "kelvo/core/engine.hpp"

#include "kelvo/core/attach_listener.hpp"
#include "kelvo/core/detach_listener.hpp"
#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/find_listener.hpp"
#include "kelvo/core/query.hpp"
#include "kelvo/core/resume_drivers.hpp"
#include "kelvo/core/start_drivers.hpp"
#include "kelvo/core/stop_drivers.hpp"
#include "kelvo/core/suspend_drivers.hpp"

namespace kelvo {
namespace core {

namespace {
thread_local bool on_engine_thread = false;
}  // namespace

std::thread engine::thread_;

engine& engine::instance()
{
    static engine the_engine;
    return the_engine;
}

engine::engine()
{
    driver_factory::instance().populate(drivers_);
}

engine::~engine()
{
    {
        // An engine thread that a late message started after the last detach
        // ends on its own; wait for it and join it. One that still serves a
        // listener is the client's fault and ends the process.
        std::unique_lock<std::mutex> lock(queue_mutex_);
        ended_condition_.wait(lock, [this] { return !thread_.joinable() || ended_ || listening_; });
        if (thread_.joinable() && ended_)
            thread_.join();
    }
    driver_factory::instance().deplete(drivers_);
}

// --- listeners ---

void engine::attach(kelvo::listener& l)
{
    engine& e = instance();
    e.api_gate_.enter();
    e.post(new attach_listener(l));
    e.api_gate_.leave();
}

void engine::detach(kelvo::listener& l)
{
    engine& e = instance();
    std::mutex m;
    std::condition_variable c;
    bool last = false;
    bool released = false;
    std::unique_lock<std::mutex> lock(m);
    e.api_gate_.enter();
    e.post(new detach_listener(l, m, c, last, released));
    c.wait(lock, [&released] { return released; });
    if (last)
        e.join_ended_thread();
    e.api_gate_.leave();
}

bool engine::attached(kelvo::listener const& l)
{
    find_listener query(l);
    instance().send(&query);
    return query.found();
}

bool engine::detached(kelvo::listener const& l)
{
    return !attached(l);
}

// --- drivers ---

void engine::start_drivers()
{
    instance().post(new core::start_drivers());
}

void engine::stop_drivers()
{
    instance().post(new core::stop_drivers());
}

bool engine::suspend_drivers(std::mutex& m, std::condition_variable& c)
{
    engine& e = instance();
    if (!e.api_gate_.enter_unless_stopping())
        return false;
    if (!e.thread_running()) {
        e.api_gate_.leave();
        return false;
    }
    e.post(new core::suspend_drivers(m, c));
    return true;
}

void engine::resume_drivers(std::mutex& m, std::condition_variable& c)
{
    engine& e = instance();
    e.post(new core::resume_drivers(m, c));
    e.api_gate_.leave();
}

bool engine::thread_running()
{
    std::lock_guard<std::mutex> lock(queue_mutex_);
    return thread_.joinable() && !ended_;
}

// --- event threads ---

void engine::dispose(std::set<std::thread*>& threads, std::function<void()>& done, session* s)
{
    auto* moved = new std::list<std::thread*>(threads.begin(), threads.end());
    threads.clear();
    dispose(moved, done, s);
}

void engine::dispose(std::list<std::thread*>* threads, std::function<void()>& done, session* s)
{
    disposer().schedule(threads, done, s);
}

core::disposer& engine::disposer()
{
    return instance().disposer_;
}

// --- the queue ---

void engine::post(message* m)
{
    std::unique_lock<std::mutex> lock(queue_mutex_);
    messages_.push_back(m);
    if (on_engine_thread)
        return;  // the engine thread looks at the queue before it waits
    run_thread(lock);
}

void engine::send(query* q)
{
    if (on_engine_thread) {
        q->process(drivers_, listeners_, sessions_);
        q->processed();
        return;
    }
    post(q);
    q->wait();
}

// Wakes the engine thread, or starts one when none runs. An engine thread
// that ran out of work and ended is joined first, so that no queued message
// is left without a thread.
void engine::run_thread(std::unique_lock<std::mutex>&)
{
    if (thread_.joinable() && !ended_) {
        queue_condition_.notify_one();
        return;
    }
    if (thread_.joinable())
        thread_.join();
    ended_ = false;
    thread_ = std::thread(&engine::main, this);
}

void engine::join_ended_thread()
{
    std::unique_lock<std::mutex> lock(queue_mutex_);
    ended_condition_.wait(lock, [this] { return !thread_.joinable() || ended_; });
    if (thread_.joinable())
        thread_.join();
}

void engine::main()
{
    on_engine_thread = true;
    std::unique_lock<std::mutex> lock(queue_mutex_);
    do {
        queue_condition_.wait(lock, [this] { return !messages_.empty(); });
        message* next = messages_.front();
        messages_.pop_front();
        lock.unlock();
        next->process(drivers_, listeners_, sessions_);
        if (auto* q = dynamic_cast<query*>(next))
            q->processed();
        else
            delete next;
        lock.lock();
        listening_ = !listeners_.empty();
    } while (!messages_.empty() || listening_);
    disposer_.exit();
    ended_ = true;
    ended_condition_.notify_all();
}

}  // namespace core
}  // namespace kelvo
