/*
 * Tests kelvo::core::send_with_resends, which repeats an exchange while the answer calls for
 * another send; the resend group decides which answers do so. For example, a reading query resends
 * on 1 and 2, while a setting query returns 1 but resends on 2. scripted_device answers from a
 * queue and swaps the limit's clock and sleep for fakes that advance only when the loop pauses.
 * Timing limits are therefore checked without real waiting, and pauses always equal sends minus
 * one. The tests cover the codes that end the loop in each group, giving up after the default or a
 * custom limit, and exceptions that stop the loop at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <deque>

#include "kelvo/core/send_with_resends.hpp"
#include "kelvo/exceptions.hpp"
#include "support/capturing_logger.hpp"

using namespace std::chrono_literals;
using kelvo::core::resend_group;
using kelvo::core::resend_limit;

namespace {

// A device that answers from a script (the last answer repeats) and a clock
// that moves only when the re-send loop pauses.
class scripted_device {
public:
    // The script must not be empty, because exchange reads the front unconditionally.
    explicit scripted_device(std::deque<int> answers) : answers_(std::move(answers)) {}

    // Counts each send and keeps the last answer in place, so a script {2} answers 2 forever.
    int exchange()
    {
        ++sends;
        int const answer = answers_.front();
        if (answers_.size() > 1)
            answers_.pop_front();
        return answer;
    }

    // Keeps tries, span and pause from base and replaces only now and sleep. Both capture this, so
    // the returned limit must not outlive the device.
    resend_limit limit(resend_limit base = resend_limit())
    {
        // The fake clock stands at the epoch plus elapsed, so time moves only through sleep.
        base.now = [this] { return resend_limit::clock::time_point() + elapsed; };
        // Records the pause instead of waiting.
        base.sleep = [this](std::chrono::milliseconds d) {
            elapsed += d;
            ++pauses;
        };
        return base;
    }

    int send(resend_group group, resend_limit const& with)
    {
        return kelvo::core::send_with_resends(group, "GET_LOCAL_TIME", [this] { return exchange(); }, 0, with);
    }

    int sends = 0;
    int pauses = 0;
    std::chrono::milliseconds elapsed{0};

private:
    std::deque<int> answers_;
};

}  // namespace

TEST(send_with_resends, answer_sequences)
{
    struct script {
        char const* what;
        resend_group group;
        std::deque<int> answers;
        int result;
        int sends;
    };
    for (auto const& s : std::vector<script>{
             {"reading query answered 1, 1, 0", resend_group::reading_query, {1, 1, 0}, 0, 3},
             {"reading query answered 2, 1, 0", resend_group::reading_query, {2, 1, 0}, 0, 3},
             {"setting query answered 1", resend_group::setting_query, {1}, 1, 1},
             {"setting query answered 2, 2, 0", resend_group::setting_query, {2, 2, 0}, 0, 3},
             {"result query answered 1 (parsed as 0)", resend_group::result_query, {1}, 1, 1},
             {"START_SYNC answered 201", resend_group::sync_notification, {201}, 201, 1},
             {"STOP_SYNC answered 2, 201", resend_group::sync_notification, {2, 201}, 201, 2},
         }) {
        SCOPED_TRACE(s.what);
        scripted_device device(s.answers);
        // The result is the answer that ended the loop. For example, a reading query answered {2,
        // 1, 0} resends on 2 and 1 and returns 0 after 3 sends.
        EXPECT_EQ(device.send(s.group, device.limit()), s.result);
        EXPECT_EQ(device.sends, s.sends);
        // The loop pauses between every two sends and never after the last one.
        EXPECT_EQ(device.pauses, s.sends - 1);
    }
}

// A device that never stops answering TRY_AGAIN (or REBOOTING to a reading
// query) no longer holds the caller forever: at most 50 sends within about
// 10 s, 200 ms apart, then kelvo::try_again.
TEST(send_with_resends, a_device_that_keeps_asking_again_is_given_up)
{
    capturing_logger log;
    for (auto const& [group, code] : std::vector<std::pair<resend_group, int>>{
             {resend_group::setting_query, 2},
             {resend_group::reading_query, 1},
             {resend_group::result_query, 2},
             {resend_group::sync_notification, 2},
         }) {
        SCOPED_TRACE(code);
        scripted_device device({code});
        // Under the default limit: 50 sends and 49 pauses of 200 ms, so the fake clock ends at
        // 9800 ms.
        EXPECT_THROW(device.send(group, device.limit()), kelvo::try_again);
        EXPECT_EQ(device.sends, 50);
        EXPECT_EQ(device.elapsed, 49 * 200ms);
    }
    // The give-up message names the operation, the last answer and the send count.
    EXPECT_TRUE(log.contains("GET_LOCAL_TIME: the device still answers 2 after 50 sends; giving up."));
    EXPECT_TRUE(log.contains("GET_LOCAL_TIME: the device still answers 1 after 50 sends; giving up."));
}

TEST(send_with_resends, the_limit_bounds_tries_and_time)
{
    resend_limit few;
    few.tries = 3;
    scripted_device by_tries({2});
    // With tries set to 3, the loop gives up after the third send, well before the default 50.
    EXPECT_THROW(by_tries.send(resend_group::setting_query, by_tries.limit(few)), kelvo::try_again);
    EXPECT_EQ(by_tries.sends, 3);

    // Slow answers: the clock passes the span before the tries run out.
    resend_limit brief;
    brief.tries = 1000;
    brief.span = 1s;
    brief.pause = 300ms;
    scripted_device by_time({2});
    EXPECT_THROW(by_time.send(resend_group::setting_query, by_time.limit(brief)), kelvo::try_again);
    // The try count of 1000 never binds; 4 pauses of 300 ms move the clock to 1200 ms, past the 1
    // s span.
    EXPECT_EQ(by_time.sends, 5);  // sent at 0, 300, 600, 900 and 1200 ms

    // A device that recovers within the limit is served.
    scripted_device recovers({2, 2, 2, 0});
    // Three resends followed by 0 fit inside the default limit, so the 0 is returned.
    EXPECT_EQ(recovers.send(resend_group::setting_query, recovers.limit()), 0);
    EXPECT_EQ(recovers.sends, 4);
}

TEST(send_with_resends, errors_end_the_loop_at_once)
{
    scripted_device busy({2, 202, 0});
    // 202 ends the loop with device_busy on the second send; the trailing 0 is never read.
    EXPECT_THROW(busy.send(resend_group::reading_query, busy.limit()), kelvo::device_busy);
    EXPECT_EQ(busy.sends, 2);

    int sends = 0;
    // Answers 2 first, which asks for a resend, then throws link_lost on the second call.
    auto const lost_on_second_send = [&]() -> int {
        if (++sends == 2)
            throw kelvo::link_lost();
        return 2;
    };
    // The exception from the exchange leaves send_with_resends unchanged, with no further send.
    EXPECT_THROW(kelvo::core::send_with_resends(resend_group::reading_query, "GET_LOCAL_TIME", lost_on_second_send, 0,
                                                busy.limit()),
                 kelvo::link_lost);
    EXPECT_EQ(sends, 2);
}
