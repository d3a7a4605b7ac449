#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kelvo/dorvik/service_discovery.hpp"
#include "support/task_loop.hpp"

// Stands for DNS-SD: the test announces and removes instances, which are
// reported on the browser thread; a resolution answers the addresses the
// test gave for the instance (none given: not resolved). Counts browses and
// browse stops.
class fake_service_discovery : public kelvo::dorvik::service_discovery {
public:
    void run(events& to, std::function<void()> const& ready) override;
    void stop() override;
    void stop_browsing() override;
    void browse() override;
    void resolve(service const& s, std::chrono::milliseconds limit) override;

    // Each returns once the browser thread has handled everything that
    // followed (a found instance's resolution and connection included).
    bool announce(service const& s, std::vector<address> const& addresses);
    bool remove(service const& s);
    bool settle();

    int browses() const;
    int browse_stops() const;
    task_loop& loop() { return loop_; }

private:
    task_loop loop_;
    events* to_ = nullptr;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<address>> addresses_;
    int browses_ = 0;
    int browse_stops_ = 0;
};
