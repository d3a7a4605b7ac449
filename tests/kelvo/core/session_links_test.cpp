/*
 * Tests the link table of kelvo::core::session. It covers which link is active as links are added
 * and removed, snapshots of the table and their differences, lookup by type, per-link text queries
 * and the order of their errors, close, adoption and wait/signal, and whole-table reads while
 * another thread edits the table. Links are fake_connection objects identified by their addresses.
 * three_links sorts its owning pointers so tests can rely on address order, since the session
 * picks a replacement active link and a type match by lowest address.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "kelvo/core/session.hpp"
#include "kelvo/device_busy.hpp"
#include "kelvo/link_lost.hpp"
#include "kelvo/not_implemented.hpp"
#include "kelvo/session_expired.hpp"
#include "support/capturing_logger.hpp"
#include "support/fake_connection.hpp"
#include "support/hang_limit.hpp"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using namespace std::chrono_literals;

// Three links whose addresses are known in order: low < middle < high.
struct three_links {
    // Sorting unique_ptrs compares the pointers they hold, so storage ends up in ascending address
    // order and low, middle and high mean what they say.
    three_links()
    {
        for (auto& link : storage)
            link = std::make_unique<fake_connection>();
        std::sort(storage.begin(), storage.end());
    }
    fake_connection* low() const { return storage[0].get(); }
    fake_connection* middle() const { return storage[1].get(); }
    fake_connection* high() const { return storage[2].get(); }

    std::vector<std::unique_ptr<fake_connection>> storage{3};
};

TEST(core_session_links, first_link_is_active_and_later_ones_are_not)
{
    three_links links;
    kelvo::core::session session(7);
    EXPECT_EQ(session.active(), nullptr);
    // add returns true only when the table was empty before the call.
    EXPECT_TRUE(session.add(links.middle(), false));
    EXPECT_FALSE(session.add(links.low(), false));
    // A duplicate add is ignored; links() stays at 2.
    EXPECT_FALSE(session.add(links.low(), false));  // already there
    EXPECT_EQ(session.active(), links.middle());
    EXPECT_EQ(session.links(), 2u);
    // A true second argument makes the new link active even when another is already active.
    EXPECT_FALSE(session.add(links.high(), true));
    EXPECT_EQ(session.active(), links.high());
    EXPECT_EQ(session.device_id(), 7u);
}

TEST(core_session_links, removing_the_active_link_activates_the_lowest_address)
{
    three_links links;
    kelvo::core::session session(1);
    session.add(links.high(), false);
    session.add(links.middle(), false);
    session.add(links.low(), false);
    ASSERT_EQ(session.active(), links.high());

    // remove returns false and keeps the active link when a non-active link goes.
    EXPECT_FALSE(session.remove(links.middle()));  // not active: nothing changes
    EXPECT_EQ(session.active(), links.high());
    session.add(links.middle(), false);

    // When the active link is removed, the lowest remaining address becomes active: low, not
    // middle.
    EXPECT_FALSE(session.remove(links.high()));
    EXPECT_EQ(session.active(), links.low());
    EXPECT_FALSE(session.remove(links.low()));
    EXPECT_EQ(session.active(), links.middle());
    // remove returns true only when the table becomes empty, leaving no active link.
    EXPECT_TRUE(session.remove(links.middle()));
    EXPECT_EQ(session.active(), nullptr);
    EXPECT_EQ(session.links(), 0u);
}

TEST(core_session_links, state_found_and_lost)
{
    three_links links;
    kelvo::core::session session(1);
    session.add(links.middle(), false);
    session.add(links.low(), false);

    kelvo::session::state_t state;
    state.links = {links.high()};
    // state replaces the caller's links set, dropping the pre-filled high, and reports the active
    // link.
    session.state(state);
    EXPECT_EQ(state.active, links.middle());
    EXPECT_THAT(state.links, ElementsAre(links.low(), links.middle()));

    std::set<void*> out = {links.high()};
    // found clears out and fills it with links now in the table but not in the given set; it
    // returns whether there were any.
    EXPECT_FALSE(session.found(state.links, out));
    EXPECT_THAT(out, IsEmpty());
    EXPECT_FALSE(session.lost({}, out));

    std::set<void*> const before = state.links;
    session.remove(links.low());
    session.add(links.high(), false);
    // After low is removed and high is added against the earlier snapshot, found yields high and
    // lost yields low.
    EXPECT_TRUE(session.found(before, out));
    EXPECT_THAT(out, ElementsAre(links.high()));
    EXPECT_TRUE(session.lost(before, out));
    EXPECT_THAT(out, ElementsAre(links.low()));

    session.links(out);
    EXPECT_THAT(out, ElementsAre(links.middle(), links.high()));
    EXPECT_TRUE(session.owns_link(links.high()));
    EXPECT_FALSE(session.owns_link(links.low()));
    // Here activate of an owned, non-active link returns false and the active link stays middle.
    EXPECT_FALSE(session.activate(links.high()));
    EXPECT_EQ(session.active(), links.middle());
}

// The engine thread adds links and removes them while a thread of device
// operations reads the table: every read sees a whole table (the first link
// always there; the link made active last only with all the others), and
// the thread sanitizer build reports any access outside the links mutex.
// The reader reads at least once between the additions and the removals
// (the threads meet through relaxed atomics, which order nothing for the
// sanitizer), so an addition outside the mutex is reported every time.
TEST(core_session_links, the_table_is_read_whole_while_the_engine_thread_changes_it)
{
    constexpr int kAdded = 64;
    fake_connection first;
    std::vector<std::unique_ptr<fake_connection>> added;
    for (int index = 0; index < kAdded; ++index)
        added.push_back(std::make_unique<fake_connection>("TCP"));
    fake_connection* const last = added.back().get();
    kelvo::core::session session(1);
    session.add(&first, false);
    std::atomic<bool> all_added{false};
    std::atomic<bool> read_after_adding{false};
    std::thread engine([&] {
        for (auto const& link : added)
            session.add(link.get(), link.get() == last);
        all_added.store(true, std::memory_order_relaxed);
        while (!read_after_adding.load(std::memory_order_relaxed))
            std::this_thread::yield();
        for (auto const& link : added)
            session.remove(link.get());
    });
    int torn = 0;
    auto read_whole = [&] {
        kelvo::session::state_t state;
        session.state(state);
        // A complete table holds all 64 added links plus first.
        bool const complete = state.links.size() == kAdded + 1u;
        // A read counts as torn if first is missing, if the active link is last without the table
        // being complete (or the other way round), or if the active link is neither last nor
        // first.
        if (!state.links.count(&first) || (state.active == last) != complete ||
            (state.active != last && state.active != &first))
            ++torn;
        // owns_link and links() are separate calls, and each must also see first in the table.
        if (!session.owns_link(&first) || session.links() == 0)
            ++torn;
        return complete;
    };
    bool done = false;
    while (!done) {
        bool const adding_over = all_added.load(std::memory_order_relaxed);
        bool const complete = read_whole();
        // The loop makes one more read after seeing all_added, and that read must find the table
        // complete.
        done = adding_over;
        if (adding_over && !complete)
            ++torn;
        // All the added links have type "TCP", so a lookup by that type must never answer first.
        EXPECT_NE(session.find_link("TCP"), &first);
    }
    // Lets the engine thread go on to the removals only after the reader has finished.
    read_after_adding.store(true, std::memory_order_relaxed);
    engine.join();
    EXPECT_EQ(torn, 0);
    // Once the added links are removed, first is again the only link and the active one.
    EXPECT_EQ(session.active(), &first);
    EXPECT_EQ(session.links(), 1u);
}

TEST(core_session_links, find_link_by_type_in_address_order)
{
    three_links links;
    links.low()->set_type("TCP", false);  // writes no type: never found
    links.middle()->set_type("HID");
    links.high()->set_type("HID");
    kelvo::core::session session(1);
    session.add(links.high(), false);
    session.add(links.middle(), false);
    session.add(links.low(), false);
    // Both middle and high are "HID". middle wins because lookup follows address order, not the
    // order the links were added in.
    EXPECT_EQ(session.find_link("HID"), links.middle());
    EXPECT_EQ(session.find_link("TCP"), nullptr);
    EXPECT_EQ(session.find_link("CDC_ACM"), nullptr);
}

// type, name and placement: null handle, no links, foreign link, silent link.
TEST(core_session_links, link_texts_check_in_order)
{
    fake_connection tcp("TCP", "Dorvik");
    fake_connection silent;
    silent.set_type("", false);
    silent.set_name("", false);
    fake_connection foreign;
    kelvo::core::session session(1);

    // With no links, every text query throws session_expired, even for a null handle.
    EXPECT_THROW(session.type(nullptr), kelvo::session_expired);
    EXPECT_THROW(session.type(&tcp), kelvo::session_expired);
    EXPECT_THROW(session.name(&tcp), kelvo::session_expired);
    EXPECT_THROW(session.placement(&tcp), kelvo::session_expired);

    session.add(&tcp, false);
    session.add(&silent, false);
    EXPECT_EQ(session.type(&tcp), "TCP");
    EXPECT_EQ(session.name(&tcp), "Dorvik");
    // With links present, a null handle still throws session_expired, not link_lost.
    EXPECT_THROW(session.name(nullptr), kelvo::session_expired);
    // A link the session does not hold, or one that answers no text, throws link_lost.
    EXPECT_THROW(session.type(&foreign), kelvo::link_lost);
    EXPECT_THROW(session.placement(&foreign), kelvo::link_lost);
    EXPECT_THROW(session.type(&silent), kelvo::link_lost);
    EXPECT_THROW(session.name(&silent), kelvo::link_lost);
    // placement of a held link throws not_implemented with exactly this message.
    try {
        session.placement(&tcp);
        FAIL() << "placement answered";
    } catch (kelvo::not_implemented const& failure) {
        EXPECT_STREQ(failure.what(), "Device's placement is not known.");
    }
}

TEST(core_session_links, close_keeps_the_smallest_disconnect_result)
{
    fake_connection first;
    fake_connection second;
    kelvo::core::session session(1);
    // close needs at least one link.
    EXPECT_THROW(session.close(), kelvo::session_expired);

    session.add(&first, false);
    session.add(&second, false);
    // close reduces the disconnect results to their smallest. For example, 3 and 5 give 3, so it
    // returns true; 0 and 0 give false; 3 and -1 give -1, which throws device_busy.
    EXPECT_FALSE(session.close());  // every link answers 0
    first.set_disconnect_result(3);
    second.set_disconnect_result(5);
    EXPECT_TRUE(session.close());
    second.set_disconnect_result(-1);
    EXPECT_THROW(session.close(), kelvo::device_busy);
    // close leaves both links in the table, even when it throws.
    EXPECT_EQ(session.links(), 2u);
}

TEST(core_session_lifecycle, adoption_releases_waiting_threads)
{
    kelvo::core::session session(1);
    EXPECT_FALSE(session.is_adopted());
    auto waiter = std::async(std::launch::async, [&] { session.wait_for_adoption(); });
    // The waiter must still be blocked 20 ms after starting, which shows it waits for adopt.
    EXPECT_EQ(waiter.wait_for(20ms), std::future_status::timeout);
    session.adopt();
    ASSERT_EQ(waiter.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_TRUE(session.is_adopted());
    // Once adopted, the wait returns without blocking.
    session.wait_for_adoption();  // at once now
}

TEST(core_session_lifecycle, wait_blocks_until_signalled_and_traces_when_late)
{
    capturing_logger logger;
    kelvo::core::session session(1);
    auto first = std::async(std::launch::async, [&] { session.wait(); });
    auto second = std::async(std::launch::async, [&] { session.wait(); });
    EXPECT_EQ(first.wait_for(20ms), std::future_status::timeout);
    // A single signal must release both waiters.
    session.signal();
    // Both initial event threads (one per listener) are released.
    ASSERT_EQ(first.wait_for(test_limits::hang_limit), std::future_status::ready);
    ASSERT_EQ(second.wait_for(test_limits::hang_limit), std::future_status::ready);

    logger.clear();
    // Once signalled, a further wait returns at once and writes exactly one trace line.
    session.wait();
    auto const lines = logger.lines_without_time();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], testing::MatchesRegex("src/kelvo/core/session2@[0-9]+ void kelvo::core::session::wait\\(\\): "
                                                "not waiting as session is most likely expired"));
}

TEST(core_session_lifecycle, events_belong_to_the_session)
{
    kelvo::core::session session(1);
    std::thread idle([] {});
    // events() is a mutable set that the const overload also exposes; the thread is joined before
    // its destructor runs, which would otherwise call std::terminate.
    session.events().insert(&idle);
    kelvo::core::session const& view = session;
    EXPECT_EQ(view.events().count(&idle), 1u);
    idle.join();
}

}  // namespace
