#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "kelvo/core/start_thread.hpp"
#include "support/hang_limit.hpp"

namespace {

using namespace std::chrono_literals;

// The starter goes on once the body is ready, while the body still runs;
// set-up done before `ready` is seen by the starter.
TEST(start_thread, returns_once_the_body_is_ready_and_not_before)
{
    std::promise<void> finish;
    auto finished = finish.get_future();
    int set_up = 0;
    std::atomic<bool> went_on{false};
    std::thread started = kelvo::core::start_thread([&](std::function<void()> const& ready) {
        set_up = 42;
        ready();
        ready();  // a second call changes nothing
        finished.wait_for(test_limits::hang_limit);
        went_on = true;
    });
    EXPECT_EQ(set_up, 42);
    EXPECT_FALSE(went_on);
    finish.set_value();
    started.join();
    EXPECT_TRUE(went_on);
}

// A body that gives up before it is ready does not leave its starter waiting.
TEST(start_thread, a_body_that_ends_unready_releases_the_starter)
{
    auto starting = std::async(std::launch::async, [] {
        kelvo::core::start_thread([](std::function<void()> const&) {}).join();
    });
    EXPECT_EQ(starting.wait_for(test_limits::hang_limit), std::future_status::ready);
}

}  // namespace
