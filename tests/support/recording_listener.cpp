/*
 * Every listener callback goes through record(), which stamps the calling thread, the session's
 * device id, its link count and the end time, appends the call and wakes waiters. hold() makes
 * callbacks of chosen names block inside record() until release() or the hang limit, counting them
 * in waiting_ for wait_until_held(). throw_from() makes them throw once recorded. stop() sets
 * stopped_ only after the base stop() returns, so callbacks that begin afterwards count as late.
 */
#include "support/recording_listener.hpp"

#include <stdexcept>

#include "kelvo/battery_status.hpp"
#include "kelvo/session.hpp"
#include "kelvo/trace.hpp"
#include "support/hang_limit.hpp"

namespace {
// Only the name is set; every other field keeps its default, such as -1 for percent and id.
recording_listener::call named(char const* name)
{
    recording_listener::call c;
    c.name = name;
    return c;
}
}  // namespace

recording_listener::recording_listener(bool register_as_logger) : capturing_logger(register_as_logger) {}

recording_listener::~recording_listener() = default;

void recording_listener::established(kelvo::session& s)
{
    record(named("established"), s);
}

void recording_listener::rerouted(kelvo::session& s)
{
    record(named("rerouted"), s);
}

void recording_listener::disconnected(kelvo::session& s)
{
    record(named("disconnected"), s);
}

void recording_listener::idling(kelvo::session& s)
{
    record(named("idling"), s);
}

void recording_listener::battery_status(kelvo::session& s, kelvo::battery_status const& status)
{
    call c = named("battery_status");
    c.percent = status.percent();
    // -1 when the status carries no charging state, otherwise 0 or 1.
    c.charging = status.has_charging() ? int(status.is_charging()) : -1;
    record(c, s);
}

void recording_listener::sync_required(kelvo::session& s)
{
    record(named("sync_required"), s);
}

void recording_listener::notification_received(kelvo::session& s, int id, std::string const& data)
{
    call c = named("notification_received");
    c.id = id;
    c.data = data;
    record(c, s);
}

void recording_listener::record(call c, kelvo::session& s)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopped_)
        ++late_;
    ++active_;
    c.thread = std::this_thread::get_id();
    // Both sets are consulted once on entry; a release() during the wait clears held_names_, but
    // this call already knows it was held.
    bool const held = held_names_.count(c.name) != 0;
    bool const throws = throwing_names_.count(c.name) != 0;
    if (held) {
        ++waiting_;
        changed_.notify_all();
        // The wait releases mutex_, so other callbacks, release() and queries go on; after
        // hang_limit the call continues as if released.
        changed_.wait_for(lock, test_limits::hang_limit, [this] { return released_; });
        --waiting_;
    }
    // Read after any hold, so that a session deleted meanwhile shows up
    // under the address sanitizer.
    c.device_id = s.device_id();
    c.links = s.links();
    c.ended = std::chrono::steady_clock::now();
    calls_.push_back(c);
    --active_;
    changed_.notify_all();
    if (throws)
        throw std::runtime_error("recording_listener: " + c.name + " fails");
}

void recording_listener::stop()
{
    // The base stop comes first and the flag after it, so a callback racing stop() is not counted
    // as late.
    kelvo::listener::stop();
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
}

std::vector<recording_listener::call> recording_listener::calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::string> recording_listener::names() const
{
    std::vector<std::string> result;
    for (auto const& c : calls())
        result.push_back(c.name);
    return result;
}

bool recording_listener::wait_for(std::function<bool(std::vector<call> const&)> done,
                                  std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // `done` runs under mutex_ on every wake-up, so it must not call this listener's locking
    // methods such as calls().
    return changed_.wait_for(lock, limit, [&] { return done(calls_); });
}

bool recording_listener::wait_for_calls(std::size_t count, std::chrono::milliseconds limit) const
{
    return wait_for([count](std::vector<call> const& calls) { return calls.size() >= count; }, limit);
}

int recording_listener::late_calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return late_;
}

int recording_listener::active_calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

void recording_listener::hold(std::string const& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    held_names_.insert(name);
    // Re-arms holding for every held name, not only this one: an earlier release() no longer lets
    // them through.
    released_ = false;
}

void recording_listener::release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Every name is cleared, so a callback of a once-held name passes straight through until
    // hold() is called again.
    held_names_.clear();
    released_ = true;
    changed_.notify_all();
}

bool recording_listener::wait_until_held(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return waiting_ > 0; });
}

void recording_listener::throw_from(std::string const& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    throwing_names_.insert(name);
}
