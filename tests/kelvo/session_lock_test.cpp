/*
 * Tests kelvo::session_lock on a core session that holds one fake link, covering three behaviours:
 * whether a second thread is refused with system_busy or waits, how nested locks on one thread
 * count up and down, and whether a cancel left pending by session.cancel() is revoked when the
 * last lock goes. holder_thread keeps a lock on another thread until let_go, which gives the
 * contended cases, and next_operation_runs probes the link for a surviving cancel. In the
 * observer's events, the number after acquiring, acquired, releasing and released follows the
 * holder count (0 free, 1 held once, 2 nested), while the number after failed is the flags passed.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <sstream>

#include "kelvo/core/session.hpp"
#include "kelvo/insufficient_permissions.hpp"
#include "kelvo/operation_canceled.hpp"
#include "kelvo/session_lock.hpp"
#include "kelvo/system_busy.hpp"
#include "support/fake_connection.hpp"
#include "support/hang_limit.hpp"
#include "support/recording_lock_observer.hpp"
#include "support/stub_session.hpp"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using namespace std::chrono_literals;
using kelvo::session_lock;

class session_lock_test : public testing::Test {
protected:
    // Every test in this fixture starts with the one link in the session, so the last release has
    // a link to revoke on.
    void SetUp() override { session.add(&link, false); }

    // Whether the link's next operation runs normally, or is ended by a
    // cancel request left pending.
    bool next_operation_runs()
    {
        try {
            std::stringstream out;
            // Only "/F" is read, and the tests that call this add "/F" to the link first, so any
            // failure other than operation_canceled escapes and fails the test rather than
            // counting as a canceled read.
            session.read("/F", out);
            return true;
        } catch (kelvo::operation_canceled const&) {
            return false;
        }
    }

    fake_connection link;
    kelvo::core::session session{1};
};

// Thread A holds the session with `holder` flags until told to let go.
class holder_thread {
public:
    // The constructor returns only once the other thread holds the lock, so the test body always
    // runs against a held session.
    holder_thread(kelvo::session& session, unsigned int flags)
        : thread_(std::async(std::launch::async, [&session, flags, this] {
              session_lock lock(session, flags);
              held_.set_value();
              // The lock stays held until let_go fulfils the promise, and it ends when the lambda
              // returns; the wait is capped at the hang limit so a forgotten let_go cannot stall
              // the suite.
              let_go_.get_future().wait_for(test_limits::hang_limit);
          }))
    {
        held_.get_future().wait();
    }
    ~holder_thread() { let_go(); }

    void let_go()
    {
        // The flag lets let_go be called twice, as tests do before the destructor runs; a second
        // set_value on the same promise would throw std::future_error.
        if (!released_) {
            released_ = true;
            let_go_.set_value();
            // get waits for the thread to finish and rethrows anything it threw, such as an
            // exception from the lock's constructor.
            thread_.get();
        }
    }

private:
    std::promise<void> held_;
    std::promise<void> let_go_;
    bool released_ = false;
    // Declared after both promises so they are already constructed when the async lambda starts
    // using them.
    std::future<void> thread_;
};

// One row of the contention table: the flags of the thread already holding the lock, the flags of
// a second thread trying to take it, and the expected outcome.
struct contention_case {
    unsigned int holder;
    unsigned int second;
    bool waits;  // else refused at once
};

class session_lock_contention : public session_lock_test, public testing::WithParamInterface<contention_case> {};

TEST_P(session_lock_contention, second_thread_is_refused_or_waits)
{
    contention_case const row = GetParam();
    recording_lock_observer observer;
    holder_thread holder(session, row.holder);

    // A refused second lock throws at once and records only its attempt, seen at holder count 1,
    // followed by the failure carrying its own flags.
    if (!row.waits) {
        EXPECT_THROW(session_lock(session, observer, row.second), kelvo::system_busy);
        EXPECT_THAT(observer.events(), ElementsAre("acquiring 1", "failed " + std::to_string(row.second)));
        return;
    }
    auto second = std::async(std::launch::async, [&] {
        session_lock lock(session, observer, row.second);
        return observer.events();
    });
    // The second thread stands at the lock, behind the holder, before the holder lets go.
    ASSERT_TRUE(observer.wait_for("acquiring 1")) << "the second thread did not reach the lock";
    // Still pending after 20 ms shows the second thread is blocked behind the holder rather than
    // just slow to start.
    EXPECT_EQ(second.wait_for(20ms), std::future_status::timeout);
    holder.let_go();
    ASSERT_EQ(second.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_THAT(second.get(), ElementsAre("acquiring 1", "acquired 1"));
}

// Only the second thread's own wait flag makes it wait: a holder taken with wait (third row) still
// sees callers refused, and no_revoke on either side changes nothing.
INSTANTIATE_TEST_SUITE_P(table, session_lock_contention,
                         testing::Values(contention_case{0, 0, false},
                                         contention_case{0, session_lock::no_revoke, false},
                                         contention_case{session_lock::wait, 0, false},
                                         contention_case{0, session_lock::wait, true},
                                         contention_case{session_lock::no_revoke,
                                                         session_lock::wait | session_lock::no_revoke, true}));

TEST_F(session_lock_test, observer_sees_a_free_lock_acquired_and_released_once)
{
    recording_lock_observer observer;
    {
        session_lock lock(session, observer, 0);
        EXPECT_THAT(observer.events(), ElementsAre("acquiring 0", "acquired 1"));
        lock.release();
        // The second release, and the destructor at the end of the scope, add no events after the
        // first release.
        lock.release();
    }
    EXPECT_THAT(observer.events(), ElementsAre("acquiring 0", "acquired 1", "releasing 1", "released 0"));
}

TEST_F(session_lock_test, nested_locks_on_one_thread_count_and_only_the_outermost_revokes)
{
    recording_lock_observer observer;
    link.add_file("/F", "f");
    {
        session_lock outer(session, observer, 0);
        {
            // The same thread already holds the lock, so this nested lock succeeds at once despite
            // the wait flag and raises the count from 1 to 2.
            session_lock inner(session, observer, session_lock::wait);
            session.cancel();
        }
        // The inner release only drops the count from 2 to 1, so the cancel from session.cancel()
        // is still pending on the link.
        EXPECT_EQ(link.revokes(), 0);
        EXPECT_TRUE(link.cancel_pending());
    }
    // The outer release is the last one, so it revokes once, and the next read on the link then
    // runs.
    EXPECT_EQ(link.revokes(), 1);
    EXPECT_TRUE(next_operation_runs());
    EXPECT_THAT(observer.events(), ElementsAre("acquiring 0", "acquired 1", "acquiring 1", "acquired 2",
                                               "releasing 2", "released 1", "releasing 1", "released 0"));
}

struct revoke_case {
    unsigned int outer;
    unsigned int inner;
    bool revoked;
};

class session_lock_revoke : public session_lock_test, public testing::WithParamInterface<revoke_case> {};

// The releasing lock's own flags decide, and only when it is the last holder.
TEST_P(session_lock_revoke, pending_cancel_after_the_last_release)
{
    revoke_case const row = GetParam();
    link.add_file("/F", "f");
    {
        session_lock outer(session, row.outer);
        // Destroyed first, so it never releases as the last holder; the outer lock does, and its
        // flags decide.
        session_lock inner(session, row.inner);
        session.cancel();
    }
    EXPECT_EQ(link.revokes(), row.revoked ? 1 : 0);
    EXPECT_EQ(next_operation_runs(), row.revoked);
}

// The revoke follows the outer lock alone: no_revoke on the outer lock keeps the cancel pending
// whatever the inner flags.
INSTANTIATE_TEST_SUITE_P(table, session_lock_revoke,
                         testing::Values(revoke_case{0, 0, true},
                                         revoke_case{0, session_lock::no_revoke, true},
                                         revoke_case{session_lock::no_revoke, 0, false},
                                         revoke_case{session_lock::no_revoke, session_lock::no_revoke, false}));

TEST_F(session_lock_test, another_thread_may_lock_after_a_release)
{
    holder_thread first(session, 0);
    first.let_go();
    // Taken without the wait flag, this would throw system_busy if the first thread still held the
    // lock.
    session_lock lock(session, 0);
}

TEST_F(session_lock_test, session_without_links_locks_and_unlocks_without_a_link)
{
    // The cancel goes to the link while it is still in the session; after it is removed, no lock
    // operation reaches it, so its revoke count stays 0.
    session.cancel();
    session.remove(&link);
    {
        session_lock lock(session, 0);
    }
    EXPECT_EQ(link.revokes(), 0);
    holder_thread other(session, 0);  // free again
}

TEST(session_lock_permissions, a_session_that_is_not_a_core_session_cannot_be_locked)
{
    stub_session stub;
    recording_lock_observer observer;
    // A stub_session is not a core::session, so both constructors throw; only the one given an
    // observer records its attempt and failure.
    EXPECT_THROW(session_lock(stub, 0), kelvo::insufficient_permissions);
    EXPECT_THROW(session_lock(stub, observer, session_lock::wait), kelvo::insufficient_permissions);
    EXPECT_THAT(observer.events(), ElementsAre("acquiring 0", "failed 2"));
}

}  // namespace
