/*
 * Drives disposer, whose schedule() queues a list of threads with a job and an optional session,
 * and whose exit() ends it. The fixture's jobs append to a shared journal under a mutex, so the
 * tests can see the order the jobs ran in and wait for a given count of them.
 */
#include <gmock/gmock.h>

#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kelvo/core/disposer.hpp"
#include "kelvo/core/session.hpp"
#include "support/capturing_logger.hpp"
#include "support/hang_limit.hpp"

using namespace std::chrono_literals;
using testing::ElementsAre;

namespace {

class disposer_test : public testing::Test {
protected:
    std::function<void()> note(std::string text)
    {
        // The job wakes every waiter after each entry so that wait_for_entries can recheck the
        // count.
        return [this, text] {
            std::lock_guard<std::mutex> lock(mutex_);
            journal_.push_back(text);
            changed_.notify_all();
        };
    }

    // Returns false if hang_limit passes before count entries exist.
    bool wait_for_entries(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, test_limits::hang_limit, [&] { return journal_.size() >= count; });
    }

    // The threads have empty bodies, so they finish at once; the test keeps no pointer to the list
    // or to them.
    static std::list<std::thread*>* finished_threads(int count)
    {
        auto* threads = new std::list<std::thread*>;
        for (int i = 0; i < count; ++i)
            threads->push_back(new std::thread([] {}));
        return threads;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> journal_;
};

TEST_F(disposer_test, runs_jobs_in_order_then_signals_their_session)
{
    kelvo::core::disposer disposer;
    kelvo::core::session first_session(1);
    std::function<void()> first = note("first");
    std::function<void()> second = note("second");
    disposer.schedule(finished_threads(2), first, &first_session);
    disposer.schedule(finished_threads(1), second, nullptr);
    disposer.exit();
    // Reading the journal straight after exit() relies on exit() having run both queued jobs.
    EXPECT_THAT(journal_, ElementsAre("first", "second"));

    capturing_logger trace;
    first_session.wait();  // already signalled: returns at once
    EXPECT_TRUE(trace.contains("not waiting as session is most likely expired"));
}

TEST_F(disposer_test, keeps_serving_jobs_after_it_was_ended_once)
{
    kelvo::core::disposer disposer;
    for (int round = 1; round <= 2; ++round) {
        std::function<void()> a = note("a");
        std::function<void()> b = note("b");
        disposer.schedule(finished_threads(1), a, nullptr);
        // The second job of a round is the one a disposer thread that
        // still believes it should exit would never run.
        ASSERT_TRUE(wait_for_entries(2 * round - 1));
        disposer.schedule(finished_threads(1), b, nullptr);
        ASSERT_TRUE(wait_for_entries(2 * round)) << "round " << round;
        // Ending the disposer each round makes round 2 schedule on a disposer that has already
        // exited once.
        disposer.exit();
    }
    EXPECT_THAT(journal_, ElementsAre("a", "b", "a", "b"));
}

}  // namespace
