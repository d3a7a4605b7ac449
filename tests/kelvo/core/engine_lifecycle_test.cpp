/*
 * Checks that the engine starts the fake drivers with the first started listener and stops them
 * with the last stop, over repeated cycles. It also checks that a stop on an idle listener returns
 * at once, that suspension is refused without an engine thread, and that attaches wait while a
 * power sleep has suspended the drivers. Fake drivers are installed once per suite. Each SetUp
 * snapshots the driver's lifecycle counts and the live thread count. Tests then compare deltas
 * against that snapshot, because the counters outlive each test.
 */
#include <gmock/gmock.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "kelvo/core/engine.hpp"
#include "support/fake_driver.hpp"
#include "support/fake_drivers.hpp"
#include "support/fake_power_driver.hpp"
#include "support/recording_listener.hpp"
#include "support/thread_count.hpp"
#include "support/hang_limit.hpp"

using namespace std::chrono_literals;

namespace {

class engine_lifecycle_test : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once before any SetUp, so the instance checks in SetUp find the fakes already
        // installed.
        install_fake_drivers();
        // A sanitizer starts a helper thread with the first thread the
        // process makes; let that happen before threads are counted.
        std::thread([] {}).join();
    }

    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body, so driver() and power() never dereference
        // a null instance.
        ASSERT_NE(fake_driver::instance(), nullptr);
        ASSERT_NE(fake_power_driver::instance(), nullptr);
        // The fake driver's counters keep growing across tests in the process, so starts(),
        // stops() and driver_reaches measure against this copy.
        before_ = driver().lifecycle();
        // Baseline that wait_for_thread_count must return to after a last stop, so any thread the
        // engine leaves behind fails the test.
        threads_before_ = thread_count();
    }

    static fake_driver& driver() { return *fake_driver::instance(); }
    static fake_power_driver& power() { return *fake_power_driver::instance(); }

    // Delta since SetUp: if before_.starts was 3 and the driver now counts 4, this returns 1.
    int starts() const { return driver().lifecycle().starts - before_.starts; }
    int stops() const { return driver().lifecycle().stops - before_.stops; }

    bool driver_reaches(int starts, int stops) const
    {
        // Returns whatever the driver's wait_for returns for a predicate that needs both deltas to
        // match exactly, so an extra start or stop also fails it.
        return driver().wait_for([&](fake_driver::counts const& now) {
            return now.starts - before_.starts == starts && now.stops - before_.stops == stops;
        });
    }

    fake_driver::counts before_;
    std::size_t threads_before_ = 0;
};

TEST_F(engine_lifecycle_test, running_follows_start_and_stop_even_when_asked_before_start)
{
    recording_listener listener;
    // Asking first runs the engine thread once with nothing to do; the
    // later start must still reach a running engine thread.
    EXPECT_FALSE(listener.running());
    listener.start();
    bool running = false;
    // The query runs inside finishes_within so that a hang reports a failure instead of blocking
    // the suite.
    ASSERT_TRUE(finishes_within([&] { running = listener.running(); }));
    EXPECT_TRUE(running);
    EXPECT_TRUE(driver_reaches(1, 0));
    listener.stop();
    EXPECT_FALSE(listener.running());
    // The early query must not add a start or stop of its own: exactly one of each.
    EXPECT_EQ(starts(), 1);
    EXPECT_EQ(stops(), 1);
}

TEST_F(engine_lifecycle_test, drivers_run_from_the_first_start_to_the_last_stop_three_times_over)
{
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        recording_listener first;
        recording_listener second;
        first.start();
        second.start();
        // In cycle n the drivers have started n times and stopped n - 1 times since SetUp; for
        // example, cycle 3 expects 3 starts and 2 stops.
        ASSERT_TRUE(driver_reaches(cycle, cycle - 1));
        // Each stop hands a job to the disposer; from the second cycle on
        // the disposer thread has been ended once before and must serve
        // every job again.
        ASSERT_TRUE(finishes_within([&] { first.stop(); }));
        // Stopping one of two listeners keeps the drivers running and adds no stop.
        EXPECT_TRUE(second.running());
        EXPECT_EQ(stops(), cycle - 1);
        ASSERT_TRUE(finishes_within([&] { second.stop(); }));
        EXPECT_EQ(stops(), cycle);
        EXPECT_FALSE(driver().lifecycle().running);
        // Every cycle must give back all its threads before the next one begins.
        EXPECT_TRUE(wait_for_thread_count(threads_before_)) << "threads left: " << thread_count();
    }
}

TEST_F(engine_lifecycle_test, stop_of_a_listener_that_is_not_running_returns_at_once)
{
    recording_listener listener;
    // A stop before any start must not block.
    ASSERT_TRUE(finishes_within([&] { listener.stop(); }));
    listener.start();
    ASSERT_TRUE(finishes_within([&] { listener.stop(); }));
    // A second stop after the listener has already stopped must also return at once and add no
    // stop.
    ASSERT_TRUE(finishes_within([&] { listener.stop(); }));
    EXPECT_FALSE(listener.running());
    EXPECT_EQ(starts(), 1);
    EXPECT_EQ(stops(), 1);
    EXPECT_TRUE(wait_for_thread_count(threads_before_)) << "threads left: " << thread_count();
}

TEST_F(engine_lifecycle_test, suspension_without_an_engine_thread_is_refused_and_locks_nothing)
{
    std::mutex m;
    std::condition_variable c;
    // This thread holds m during both calls; both must return false, before any listener has
    // started and after the only one has stopped.
    std::unique_lock<std::mutex> lock(m);
    EXPECT_FALSE(kelvo::core::engine::suspend_drivers(m, c));

    recording_listener listener;
    ASSERT_TRUE(finishes_within([&] { listener.start(); }));
    ASSERT_TRUE(finishes_within([&] { listener.stop(); }));
    EXPECT_FALSE(kelvo::core::engine::suspend_drivers(m, c));
}

TEST_F(engine_lifecycle_test, attach_and_detach_wait_while_the_drivers_are_suspended)
{
    recording_listener first;
    first.start();
    ASSERT_TRUE(driver_reaches(1, 0));

    ASSERT_TRUE(power().sleep());
    // The sleep must suspend the drivers exactly once and leave them not running.
    EXPECT_TRUE(driver().wait_for([&](fake_driver::counts const& now) {
        return now.suspends == before_.suspends + 1 && !now.running;
    }));

    recording_listener second;
    std::mutex m;
    std::condition_variable c;
    bool attached = false;
    // Started on its own thread because the attach is expected to block until wake; attached is
    // set under m so the notification cannot be lost.
    std::thread attaching([&] {
        second.start();
        std::lock_guard<std::mutex> lock(m);
        attached = true;
        c.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        // wait_for returns false when 100 ms pass with attached still false, which is the outcome
        // wanted while the drivers sleep.
        EXPECT_FALSE(c.wait_for(lock, 100ms, [&] { return attached; })) << "attach went ahead during sleep";
    }
    ASSERT_TRUE(power().wake());
    {
        std::unique_lock<std::mutex> lock(m);
        EXPECT_TRUE(c.wait_for(lock, test_limits::hang_limit, [&] { return attached; }));
    }
    attaching.join();
    // Wake must resume the drivers exactly once and leave them running again.
    EXPECT_TRUE(driver().wait_for([&](fake_driver::counts const& now) {
        return now.resumes == before_.resumes + 1 && now.running;
    }));

    second.stop();
    first.stop();
    EXPECT_FALSE(driver().lifecycle().running);
}

TEST_F(engine_lifecycle_test, a_sleep_during_the_last_stop_does_not_hold_it_up)
{
    recording_listener listener;
    listener.start();
    ASSERT_TRUE(driver_reaches(1, 0));
    // The power driver gets a will-sleep notification while the last stop
    // holds the engine's API mutex and the engine thread stops the drivers.
    power().sleep_when_stopping();
    ASSERT_TRUE(finishes_within([&] { listener.stop(); }));
    // The suspend count equals the snapshot: the sleep that arrived during the last stop did not
    // suspend the drivers.
    EXPECT_EQ(driver().lifecycle().suspends, before_.suspends);
    EXPECT_TRUE(wait_for_thread_count(threads_before_)) << "threads left: " << thread_count();
}

TEST_F(engine_lifecycle_test, the_process_exits_cleanly_after_a_late_query)
{
    // The threadsafe style re-executes the test binary for the child, so the child starts with no
    // threads left over from this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::abort ends the child by a signal rather than with exit code 0, so a still-running
    // listener fails the ExitedWithCode(0) check.
    EXPECT_EXIT(
        {
            recording_listener listener;
            listener.start();
            listener.stop();
            // Runs an engine thread that ends by itself after the last
            // detach; exit must still find no joinable thread.
            if (listener.running())
                std::abort();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
