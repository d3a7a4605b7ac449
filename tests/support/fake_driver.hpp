#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "kelvo/core/driver.hpp"
#include "kelvo/millis.hpp"
#include "support/hang_limit.hpp"

namespace kelvo {
namespace core {
class connection;
}
}  // namespace kelvo

// A driver that publishes what the test tells it to. The engine creates the
// one instance (see install_fake_drivers()); tests reach it through
// instance(). It counts its lifecycle calls, keeps the default suspend and
// resume (stop and start), and withdraws every connection it still holds
// when it stops, as real drivers do.
class fake_driver : public kelvo::core::driver {
public:
    struct counts {
        int starts = 0;
        int stops = 0;
        int suspends = 0;
        int resumes = 0;
        bool running = false;
    };

    fake_driver();
    ~fake_driver() override;

    // The instance the engine made; null before the engine exists.
    static fake_driver* instance();

    void start() override;
    void stop() override;
    void suspend() override;
    void resume() override;

    counts lifecycle() const;
    // Waits (at most `limit`) until `done` holds for the counts.
    bool wait_for(std::function<bool(counts const&)> done,
                  std::chrono::milliseconds limit = test_limits::hang_limit) const;
    // Runs on the engine thread at the start of every stop().
    void on_stop(std::function<void()> hook);


    // Hands the engine a link (the engine owns it from now on) or takes one
    // back, as a driver thread would.
    void publish(unsigned long long device_id, kelvo::core::connection* link, kelvo::millis delay = 0);
    void withdraw(unsigned long long device_id, kelvo::core::connection* link);
    // Every link published and not yet withdrawn.
    std::map<kelvo::core::connection*, unsigned long long> links() const;

private:
    void count(int counts::*which, bool running);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    counts counts_;
    std::function<void()> stop_hook_;
    std::map<kelvo::core::connection*, unsigned long long> links_;
};
