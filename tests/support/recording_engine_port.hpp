#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kelvo/core/engine_port.hpp"
#include "support/task_loop.hpp"
#include "support/hang_limit.hpp"

// Stands for the engine behind kelvo::core::engine_port: records every call
// in order. Like the engine it owns the links published to it and closes and
// deletes each withdrawn one on a thread of its own (a link may be
// withdrawn from its own thread); settle() waits for that. Unlike the
// engine it does not wait for an operation that a test runs on a published
// link itself: such a link must not be withdrawn meanwhile. Links still
// published when the recorder goes are deleted then. suspend_drivers()
// answers whether the engine runs (it does unless told otherwise) and, like
// the engine, notifies the caller's condition under its mutex from that
// thread; so does resume_drivers().
class recording_engine_port : public kelvo::core::engine_port {
public:
    struct message {
        // "publish", "withdraw", "notification", "idling", "battery", "sync",
        // "suspend" or "resume".
        std::string kind;
        unsigned long long device_id = 0;
        kelvo::core::connection* link = nullptr;
        int id = 0;              // notification id, battery percent
        std::string parameters;  // notification parameters
        int charging = -1;       // battery: -1 none, 0 false, 1 true
    };

    recording_engine_port();
    ~recording_engine_port() override;

    recording_engine_port(recording_engine_port const&) = delete;
    recording_engine_port& operator=(recording_engine_port const&) = delete;

    void publish(unsigned long long device_id, kelvo::core::connection* link, kelvo::millis delay) override;
    void withdraw(unsigned long long device_id, kelvo::core::connection* link) override;
    void notification_received(unsigned long long device_id, int id, std::string const& parameters) override;
    void idling(unsigned long long device_id) override;
    void battery_status_change(unsigned long long device_id, int percent) override;
    void battery_status_change(unsigned long long device_id, int percent, bool charging) override;
    void sync_required(unsigned long long device_id) override;
    bool suspend_drivers(std::mutex& m, std::condition_variable& c) override;
    void resume_drivers(std::mutex& m, std::condition_variable& c) override;

    // Whether suspend_drivers() finds the engine running.
    void set_running(bool running);

    std::vector<message> messages() const;
    std::vector<message> messages(std::string const& kind) const;
    // One line per message: its kind and device id in hexadecimal, e.g.
    // "publish 1A".
    std::vector<std::string> summary() const;
    // Wait (at most `limit`) until `count` messages, or `count` of `kind`,
    // have come.
    bool wait_for(std::size_t count, std::chrono::milliseconds limit = test_limits::hang_limit) const;
    bool wait_for(std::string const& kind, std::size_t count,
                  std::chrono::milliseconds limit = test_limits::hang_limit) const;
    // The link published last for the device id and not withdrawn since.
    kelvo::core::connection* published(unsigned long long device_id) const;
    // Every link published and not withdrawn.
    std::set<kelvo::core::connection*> live() const;
    // Waits (at most `limit`) until every withdrawn link has been closed and
    // deleted and every suspension or resumption has been signalled.
    bool settle(std::chrono::milliseconds limit = test_limits::hang_limit);

private:
    void record(message m);
    static void signal(std::mutex& m, std::condition_variable& c);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<message> messages_;
    std::set<kelvo::core::connection*> owned_;
    bool running_ = true;

    // The stand-in for the engine thread.
    task_loop engine_loop_;
    std::thread engine_thread_;
};
