/*
 * Records each engine_port call as a message under one mutex and wakes every waiter, while a
 * task_loop on its own thread plays the engine thread. publish() adds the link to owned_;
 * withdraw() takes it out and, only if it was there, posts its close and delete to that loop.
 * suspend_drivers() and resume_drivers() post the caller's notification to the same loop, and
 * settle() waits for it to drain. The destructor settles, stops the loop, joins its thread, then
 * deletes the links still owned.
 */
#include "support/recording_engine_port.hpp"

#include <cstdio>

#include "kelvo/core/connection.hpp"

// The loop runs on engine_thread_ with an empty start task; the constructor waits until it is
// running before any call can post to it.
recording_engine_port::recording_engine_port() : engine_thread_([this] { engine_loop_.run([] {}); })
{
    engine_loop_.wait_until_running();
}

recording_engine_port::~recording_engine_port()
{
    // Settling first runs the pending close-and-delete tasks and signals on the loop before it
    // stops.
    settle();
    engine_loop_.stop();
    engine_thread_.join();
    // The loop thread is joined by now, and only links never withdrawn remain here; withdrawn ones
    // were handed to the loop.
    for (auto* link : owned_)
        delete link;
}

void recording_engine_port::record(message m)
{
    std::lock_guard<std::mutex> held(mutex_);
    messages_.push_back(std::move(m));
    // notify_all, not notify_one, because both wait_for overloads wait on changed_ with different
    // predicates.
    changed_.notify_all();
}

void recording_engine_port::publish(unsigned long long device_id, kelvo::core::connection* link, kelvo::millis)
{
    {
        std::lock_guard<std::mutex> held(mutex_);
        // Ownership is recorded before the message, so a test that sees the publish message
        // already finds the link in live().
        owned_.insert(link);
    }
    record({"publish", device_id, link, 0, {}, -1});
}

void recording_engine_port::withdraw(unsigned long long device_id, kelvo::core::connection* link)
{
    bool owned;
    {
        std::lock_guard<std::mutex> held(mutex_);
        // Only a link still owned is deleted: withdrawing the same link twice, or one never
        // published, records the message but frees nothing.
        owned = owned_.erase(link) != 0;
    }
    record({"withdraw", device_id, link, 0, {}, -1});
    // Close and delete run on the loop thread rather than the caller's, since a link may be
    // withdrawn from its own thread.
    if (owned)
        engine_loop_.post([link] {
            link->close();
            delete link;
        });
}

void recording_engine_port::notification_received(unsigned long long device_id, int id,
                                                  std::string const& parameters)
{
    record({"notification", device_id, nullptr, id, parameters, -1});
}

void recording_engine_port::idling(unsigned long long device_id)
{
    record({"idling", device_id, nullptr, 0, {}, -1});
}

void recording_engine_port::battery_status_change(unsigned long long device_id, int percent)
{
    record({"battery", device_id, nullptr, percent, {}, -1});
}

void recording_engine_port::battery_status_change(unsigned long long device_id, int percent, bool charging)
{
    record({"battery", device_id, nullptr, percent, {}, charging ? 1 : 0});
}

void recording_engine_port::sync_required(unsigned long long device_id)
{
    record({"sync", device_id, nullptr, 0, {}, -1});
}

// The caller holds `m` until it waits on `c`: the signal cannot be missed.
void recording_engine_port::signal(std::mutex& m, std::condition_variable& c)
{
    std::lock_guard<std::mutex> held(m);
    c.notify_one();
}

bool recording_engine_port::suspend_drivers(std::mutex& m, std::condition_variable& c)
{
    bool running;
    {
        std::lock_guard<std::mutex> held(mutex_);
        // Read under mutex_ so that a set_running() from the test thread is seen; when false,
        // nothing is posted and no signal comes.
        running = running_;
    }
    record({"suspend", 0, nullptr, 0, {}, -1});
    if (running)
        engine_loop_.post([&m, &c] { signal(m, c); });
    return running;
}

void recording_engine_port::resume_drivers(std::mutex& m, std::condition_variable& c)
{
    record({"resume", 0, nullptr, 0, {}, -1});
    // Unlike suspend_drivers(), resumption is signalled whatever running_ holds.
    engine_loop_.post([&m, &c] { signal(m, c); });
}

void recording_engine_port::set_running(bool running)
{
    std::lock_guard<std::mutex> held(mutex_);
    running_ = running;
}

std::vector<recording_engine_port::message> recording_engine_port::messages() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return messages_;
}

std::vector<recording_engine_port::message> recording_engine_port::messages(std::string const& kind) const
{
    std::vector<message> of_kind;
    for (auto const& m : messages())
        if (m.kind == kind)
            of_kind.push_back(m);
    return of_kind;
}

std::vector<std::string> recording_engine_port::summary() const
{
    std::vector<std::string> lines;
    for (auto const& m : messages()) {
        char id[32];
        // For example, device id 26 gives " 1A", so the line reads "publish 1A"; suspend and
        // resume carry id 0.
        std::snprintf(id, sizeof id, " %llX", m.device_id);
        lines.push_back(m.kind + id);
    }
    return lines;
}

bool recording_engine_port::wait_for(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> held(mutex_);
    return changed_.wait_for(held, limit, [&] { return messages_.size() >= count; });
}

bool recording_engine_port::wait_for(std::string const& kind, std::size_t count,
                                     std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> held(mutex_);
    // Counts only messages of `kind`: kind "battery" with count 2 waits for the second battery
    // message, whatever else has come.
    return changed_.wait_for(held, limit, [&] {
        std::size_t seen = 0;
        for (auto const& m : messages_)
            seen += m.kind == kind;
        return seen >= count;
    });
}

kelvo::core::connection* recording_engine_port::published(unsigned long long device_id) const
{
    std::lock_guard<std::mutex> held(mutex_);
    // Newest first, the latest publish or withdraw for the id decides: publish A then withdraw A
    // answers null; publish A, withdraw A, publish B answers B.
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
        if (it->device_id != device_id)
            continue;
        if (it->kind == "withdraw")
            return nullptr;
        if (it->kind == "publish")
            return it->link;
    }
    return nullptr;
}

std::set<kelvo::core::connection*> recording_engine_port::live() const
{
    std::lock_guard<std::mutex> held(mutex_);
    return owned_;
}

bool recording_engine_port::settle(std::chrono::milliseconds limit)
{
    // Answers whether the loop settled within `limit`.
    return engine_loop_.run_and_settle([] {}, limit);
}
