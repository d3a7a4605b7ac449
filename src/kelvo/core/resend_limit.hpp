#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace kelvo::core {

// How long a session operation keeps sending a request again while the
// device answers that it cannot serve it yet: at most `tries` exchanges in
// all, none begun after `span` has passed since the first, `pause` apart.
// The caller holds the session all that time, so the wait must end.
struct resend_limit {
    using clock = std::chrono::steady_clock;

    unsigned int tries = 50;
    std::chrono::milliseconds span{10000};
    std::chrono::milliseconds pause{200};
    std::function<clock::time_point()> now = [] { return clock::now(); };
    std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
        std::this_thread::sleep_for(d);
    };
};

}  // namespace kelvo::core
