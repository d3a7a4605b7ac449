#include <gmock/gmock.h>

#include "support/web/StandinProcess.h"

// Stand-ins that cannot start say why: what the start waited for and what
// came instead, with their own words.
TEST(standin_process_test, a_start_that_fails_says_why)
{
    struct Case {
        const char* label;
        QStringList arguments;
        int limitMs;
        const char* why;
    };
    const Case cases[] = {
        {"refused arguments", {"--no-such-option"}, test_limits::kHangLimitMs,
         "stand-ins did not start: they exited with status 2 before printing their start line; standard error: "
         "usage: standins.py"},
        // Nothing starts in no time: the limit is reached while they start.
        {"limit reached", {}, 0, "stand-ins did not start: no start line within 0 ms; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StandinProcess standins;
        EXPECT_FALSE(standins.start(c.arguments, c.limitMs));
        EXPECT_THAT(standins.error().toStdString(), testing::StartsWith(c.why));
    }
}
