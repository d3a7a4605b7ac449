#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "kelvo/dorvik/link_sink.hpp"

// Records the links a driver publishes and withdraws, in order, and owns
// them as the engine would (deletes them when destroyed).
class recording_link_sink : public kelvo::dorvik::link_sink {
public:
    struct posted {
        bool published;
        unsigned long long device_id;
        kelvo::core::connection* link;
    };

    ~recording_link_sink() override;

    void publish(unsigned long long device_id, kelvo::core::connection* link) override;
    void withdraw(unsigned long long device_id, kelvo::core::connection* link) override;

    std::vector<posted> events() const;
    std::vector<posted> withdrawals() const;
    // Published links not withdrawn.
    std::set<kelvo::core::connection*> live() const;
    // Waits (at most `limit`) until `count` links were posted in all.
    bool wait_for(std::size_t count, std::chrono::milliseconds limit) const;
    // Deletes every link published so far, as the engine would.
    void discard_links();

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<posted> events_;
    std::set<kelvo::core::connection*> owned_;
};
