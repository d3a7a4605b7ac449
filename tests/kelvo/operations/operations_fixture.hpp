#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvo/core/session.hpp"
#include "support/fake_connection.hpp"
#include "support/protoc_runner.hpp"

// A core session over one fake link whose re-sends don't pause, for the
// session's device, user and credential operations.
class operations_fixture : public testing::Test {
public:
    // Re-sends at once, at most `tries` sends in all.
    static kelvo::core::resend_limit fast_resends(unsigned int tries)
    {
        kelvo::core::resend_limit limit;
        limit.tries = tries;
        limit.pause = std::chrono::milliseconds(0);
        limit.sleep = [](std::chrono::milliseconds) {};
        return limit;
    }

protected:
    using op = fake_connection::operation;

    operations_fixture()
    {
        session.add(&link, false);
        session.resends(fast_resends(50));
    }

    // What the device received: the ids or paths and bytes of every call.
    std::vector<fake_connection::sent> sent() const { return link.sent_messages(); }

    // protoc's reading of bytes as message of schema, on one line.
    static std::string decoded(std::string const& schema, std::string const& message, std::string const& bytes)
    {
        auto const outcome = protoc_runner::decode(schema, message, bytes);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        return outcome.out;
    }

    // protoc's encoding of text format as message of schema.
    static std::string encoded(std::string const& schema, std::string const& message, std::string const& text)
    {
        return protoc_runner::encode(schema, message, text);
    }

    fake_connection link;
    kelvo::core::session session{0x12AB};
    kelvo::session& api = session;
};
