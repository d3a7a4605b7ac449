#include "kelvo/core/engine.hpp"

#include "kelvo/core/attach_listener.hpp"
#include "kelvo/core/attachment.hpp"
#include "kelvo/core/battery_status_change.hpp"
#include "kelvo/core/conceal_session.hpp"
#include "kelvo/core/detach_listener.hpp"
#include "kelvo/core/detach_waiter.hpp"
#include "kelvo/core/device_idle.hpp"
#include "kelvo/core/driver_factory.hpp"
#include "kelvo/core/event_completed.hpp"
#include "kelvo/core/expose_session.hpp"
#include "kelvo/core/find_listener.hpp"
#include "kelvo/core/notification_received.hpp"
#include "kelvo/core/publish_connection.hpp"
#include "kelvo/core/query.hpp"
#include "kelvo/core/resume_drivers.hpp"
#include "kelvo/core/session.hpp"
#include "kelvo/core/session_expanded.hpp"
#include "kelvo/core/session_reduced.hpp"
#include "kelvo/core/start_drivers.hpp"
#include "kelvo/core/stop_drivers.hpp"
#include "kelvo/core/suspend_drivers.hpp"
#include "kelvo/core/sync_required.hpp"
#include "kelvo/core/withdraw_connection.hpp"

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

// The count of live event threads is made first, so that it outlives the
// engine: a client that stops its listener at process exit (from an exit
// handler, which runs before the engine goes) still finds it.
engine::engine()
{
    attachment::wait_for_all_threads();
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

// After the last listener the drivers' stops conceal every session, whose
// first event threads then report the departure: wait for those threads
// before the engine thread, so that nothing of the library runs when stop()
// returns. After an earlier listener, wait only for its callbacks in
// progress; its threads that still wait for a device skip it from now on.
void engine::detach(kelvo::listener& l)
{
    engine& e = instance();
    detach_waiter waiter;
    e.api_gate_.enter();
    e.post(new detach_listener(l, waiter));
    waiter.wait();
    if (waiter.last())
        attachment::wait_for_all_threads();
    if (waiter.detached())
        waiter.detached()->close();
    if (waiter.last())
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

// --- links and devices ---

void engine::publish(unsigned long long device_id, connection* link, kelvo::millis delay)
{
    instance().post(new publish_connection(device_id, link, delay));
}

void engine::withdraw(unsigned long long device_id, connection* link)
{
    instance().post(new withdraw_connection(device_id, link));
}

void engine::idling(unsigned long long device_id)
{
    instance().post(new device_idle(device_id));
}

void engine::battery_status_change(unsigned long long device_id, int percent)
{
    instance().post(new core::battery_status_change(device_id, percent));
}

void engine::battery_status_change(unsigned long long device_id, int percent, bool charging)
{
    instance().post(new core::battery_status_change(device_id, percent, charging));
}

void engine::sync_required(unsigned long long device_id)
{
    instance().post(new core::sync_required(device_id));
}

void engine::notification_received(unsigned long long device_id, int id, std::string const& data)
{
    instance().post(new core::notification_received(device_id, id, data));
}

void engine::expose(unsigned long long device_id, kelvo::millis delay)
{
    expose_session query(device_id, delay);
    instance().send(&query);
}

void engine::conceal(unsigned long long device_id)
{
    conceal_session query(device_id);
    instance().send(&query);
}

void engine::expanded(unsigned long long device_id, kelvo::millis delay)
{
    instance().post(new session_expanded(device_id, delay));
}

void engine::reduced(unsigned long long device_id)
{
    instance().post(new session_reduced(device_id));
}

void engine::completed(std::thread::id const& thread, attachment& to, std::shared_ptr<session> const& s)
{
    instance().post(new event_completed(thread, to, s));
}

// --- shares held by event threads ---

std::shared_ptr<attachment> engine::attach_attachment(kelvo::listener& l)
{
    auto& share = attachments_[&l];
    share = std::make_shared<attachment>(l);
    return share;
}

std::shared_ptr<attachment> engine::detach_attachment(kelvo::listener& l)
{
    auto found = attachments_.find(&l);
    if (found == attachments_.end())
        return nullptr;
    std::shared_ptr<attachment> detached = std::move(found->second);
    attachments_.erase(found);
    return detached;
}

std::shared_ptr<attachment> const& engine::attachment_of(kelvo::listener* l)
{
    return attachments_.at(l);
}

bool engine::is_attached(attachment const& to) const
{
    auto const found = attachments_.find(&to.listener());
    return found != attachments_.end() && found->second.get() == &to;
}

session* engine::keep_session(std::shared_ptr<session> s)
{
    session* kept = s.get();
    shared_sessions_[kept] = std::move(s);
    return kept;
}

std::shared_ptr<session> const& engine::shared(session* s)
{
    return shared_sessions_.at(s);
}

std::shared_ptr<session> engine::let_go(session* s)
{
    auto found = shared_sessions_.find(s);
    if (found == shared_sessions_.end())
        return nullptr;
    std::shared_ptr<session> released = std::move(found->second);
    shared_sessions_.erase(found);
    return released;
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
