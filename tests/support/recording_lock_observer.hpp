#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "kelvo/session_lock.hpp"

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
    void clear();

private:
    void record(std::string event, unsigned long number);

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};
