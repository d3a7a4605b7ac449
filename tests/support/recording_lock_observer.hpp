#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "kelvo/session_lock.hpp"
#include "support/hang_limit.hpp"

// A session-lock observer that records every callback as text, e.g.
// "acquiring 0", "acquired 1", "failed 2", "releasing 1", "released 0".
class recording_lock_observer : public kelvo::session_lock::observer {
public:
    void acquiring(kelvo::session& session, unsigned long holders) override;
    void acquired(kelvo::session& session, unsigned long holders) override;
    void failed(kelvo::session& session, unsigned int flags) override;
    void releasing(kelvo::session& session, unsigned long holders) override;
    void released(kelvo::session& session, unsigned long holders) override;

    std::vector<std::string> events() const;
    // Waits until event (such as "acquiring 1") has been recorded, at most limit.
    bool wait_for(std::string const& event, std::chrono::milliseconds limit = test_limits::hang_limit) const;
    void clear();

private:
    void record(std::string event, unsigned long number);

    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<std::string> events_;
};
