#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "kelvo/usb/engine_poster.hpp"

// Records the engine messages of the USB links instead of posting them.
// Withdrawn links are deleted (as the engine would); links still published
// when the recorder dies are deleted too.
class recording_engine_poster : public kelvo::usb::engine_poster {
public:
    struct message {
        std::string kind;  // "publish", "withdraw", "notification", "idling", "battery", "sync"
        unsigned long long device_id = 0;
        kelvo::core::connection* link = nullptr;
        int id = 0;               // notification id, battery percent
        std::string parameters;   // notification parameters
        int charging = -1;        // battery: -1 none, 0 false, 1 true
    };

    ~recording_engine_poster() override;

    void publish(unsigned long long device_id, kelvo::core::connection* link) override;
    void withdraw(unsigned long long device_id, kelvo::core::connection* link) override;
    void notification_received(unsigned long long device_id, int id, std::string const& parameters) override;
    void idling(unsigned long long device_id) override;
    void battery_status_change(unsigned long long device_id, int percent) override;
    void battery_status_change(unsigned long long device_id, int percent, bool charging) override;
    void sync_required(unsigned long long device_id) override;

    std::vector<message> messages() const;
    // The kinds of the messages in order, e.g. "publish 1A".
    std::vector<std::string> summary() const;
    bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
    // The link published last for the device id and not withdrawn since.
    kelvo::core::connection* published(unsigned long long device_id) const;

private:
    void record(message m);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<message> messages_;
    std::vector<kelvo::core::connection*> live_;
};
