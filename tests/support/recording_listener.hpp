#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kelvo/listener.hpp"
#include "support/capturing_logger.hpp"
#include "support/hang_limit.hpp"

// A listener that records every callback (name, device id, thread, order
// and arguments) and is also a trace logger (registered only when asked).
// Callbacks can be held back until the test releases them, or made to
// throw. Any callback that begins after stop() has returned is counted as
// late.
class recording_listener : public kelvo::listener, public capturing_logger {
public:
    struct call {
        std::string name;  // "established", "disconnected", "idling", ...
        unsigned long long device_id = 0;
        std::thread::id thread;
        int percent = -1;                  // battery_status
        int charging = -1;                 // battery_status: -1 none, 0 false, 1 true
        int id = -1;                       // notification_received
        std::string data;                  // notification_received
        unsigned long links = 0;           // the session's links during the call
        std::chrono::steady_clock::time_point ended;
    };

    explicit recording_listener(bool register_as_logger = false);
    ~recording_listener() override;

    void established(kelvo::session& s) override;
    void rerouted(kelvo::session& s) override;
    void disconnected(kelvo::session& s) override;
    void idling(kelvo::session& s) override;
    void battery_status(kelvo::session& s, kelvo::battery_status const& status) override;
    void sync_required(kelvo::session& s) override;
    void notification_received(kelvo::session& s, int id, std::string const& data) override;

    // Hides kelvo::listener::stop() to note when it returned.
    void stop();

    std::vector<call> calls() const;
    std::vector<std::string> names() const;
    // Waits (at most `limit`) until `done` holds for the calls so far.
    bool wait_for(std::function<bool(std::vector<call> const&)> done,
                  std::chrono::milliseconds limit = test_limits::hang_limit) const;
    bool wait_for_calls(std::size_t count, std::chrono::milliseconds limit = test_limits::hang_limit) const;
    // Callbacks that began after stop() had returned.
    int late_calls() const;
    // Callbacks running right now.
    int active_calls() const;

    // Callbacks of this name wait inside until release() (at most 10 s).
    void hold(std::string const& name);
    void release();
    // Waits until a held callback is waiting.
    bool wait_until_held(std::chrono::milliseconds limit = test_limits::hang_limit) const;
    // Callbacks of this name throw a std::runtime_error after recording.
    void throw_from(std::string const& name);

private:
    void record(call c, kelvo::session& s);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<call> calls_;
    std::set<std::string> held_names_;
    std::set<std::string> throwing_names_;
    int waiting_ = 0;
    int active_ = 0;
    bool released_ = false;
    bool stopped_ = false;
    int late_ = 0;
};
