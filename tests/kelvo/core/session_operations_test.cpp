/*
 * Tests the session's device operations. It checks the order in which each operation tests its
 * inputs (path first, then the stream's exception mask, then whether a link is present) and that
 * paths reach the link normalised. It also covers forwarding of raw query, advertise and request
 * with their status codes, link failures passing through, and cancel and remove while an operation
 * is blocked inside the link. A parameterised table drives the check order: each row runs one
 * operation and classifies what happened. The link must record one call exactly when the row
 * expects the operation to reach it.
 */
#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <future>
#include <sstream>
#include <string>

#include "kelvo/core/session.hpp"
#include "kelvo/invalid_parameter.hpp"
#include "kelvo/no_such_file_or_directory.hpp"
#include "kelvo/operation_canceled.hpp"
#include "kelvo/session_expired.hpp"
#include "kelvo/stream_failure.hpp"
#include "support/fake_connection.hpp"
#include "support/hang_limit.hpp"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using namespace std::chrono_literals;
using op = fake_connection::operation;

// reached_link is the result when the call throws none of the caught exceptions.
enum class outcome { reached_link, invalid_parameter, stream_failure, session_expired };

// Lets EXPECT_STREQ print readable names instead of enum values; "?" covers values outside the
// enum.
char const* name_of(outcome result)
{
    switch (result) {
    case outcome::reached_link: return "reached the link";
    case outcome::invalid_parameter: return "invalid_parameter";
    case outcome::stream_failure: return "stream_failure";
    case outcome::session_expired: return "session_expired";
    }
    return "?";
}

// One device operation of the session, called with a path and a stream
// whose exception mask the row chooses.
struct check_case {
    char const* what;
    std::function<void(kelvo::core::session&, std::string const&, std::iostream&)> call;
    char const* path;
    // When true, badbit is put in the stream's exception mask before the call.
    bool throwing_stream;
    // When true, the fake link is added to the session; otherwise the session has no links.
    bool with_link;
    outcome expected;
    char const* text;  // what() of an invalid_parameter
};

using kelvo::core::session;

// Each lambda adapts one operation to the row signature and ignores the path or stream it does not
// use; fetch throws its entries away.
auto const fetch_ = [](session& s, std::string const& p, std::iostream&) {
    kelvo::entries out;
    s.fetch(p, out);
};
auto const create_ = [](session& s, std::string const& p, std::iostream&) { s.create(p); };
auto const read_ = [](session& s, std::string const& p, std::iostream& io) { s.read(p, io); };
auto const write_ = [](session& s, std::string const& p, std::iostream& io) { s.write(p, io); };
auto const merge_ = [](session& s, std::string const& p, std::iostream& io) { s.merge(p, io); };
auto const remove_ = [](session& s, std::string const& p, std::iostream&) { s.remove(p); };
auto const disk_free_ = [](session& s, std::string const&, std::iostream&) { s.disk_free(); };
auto const query_ = [](session& s, std::string const&, std::iostream&) {
    std::stringstream params, result;
    s.query(8, params, result);
};
auto const advertise_ = [](session& s, std::string const&, std::iostream&) {
    std::stringstream params;
    s.advertise(2, params);
};
auto const request_ = [](session& s, std::string const&, std::iostream& io) {
    std::stringstream header, in;
    // The cast holds because the test body always passes a std::stringstream as the row's stream.
    s.request(header, static_cast<std::stringstream&>(io), in, true);
};

// Path first, then the stream's exception mask, then the links.
check_case const check_order[] = {
    {"read: empty path beats a throwing stream", read_, "", true, false, outcome::invalid_parameter,
     "Invalid parameter 'file'."},
    {"read: relative dot path", read_, "./DEVICE.BPB", false, true, outcome::invalid_parameter,
     "Invalid parameter 'file'."},
    {"read: throwing stream beats no link", read_, "/DEVICE.BPB", true, false, outcome::stream_failure, ""},
    {"read: no link", read_, "/DEVICE.BPB", false, false, outcome::session_expired, ""},
    {"read: reaches the link", read_, "/DEVICE.BPB", false, true, outcome::reached_link, ""},
    {"write: empty path", write_, "", true, true, outcome::invalid_parameter, "Invalid parameter 'file'."},
    {"write: throwing stream", write_, "/A", true, true, outcome::stream_failure, ""},
    {"write: relative path is made absolute", write_, "U/A", false, true, outcome::reached_link, ""},
    {"merge: empty path", merge_, "", true, false, outcome::invalid_parameter, "Invalid parameter 'file'."},
    {"merge: throwing stream", merge_, "/A", true, true, outcome::stream_failure, ""},
    {"merge: no link", merge_, "/A", false, false, outcome::session_expired, ""},
    {"fetch: empty path", fetch_, "", false, true, outcome::invalid_parameter, "Invalid parameter 'path'."},
    {"fetch: no link", fetch_, "/", false, false, outcome::session_expired, ""},
    {"fetch: stream not looked at", fetch_, "/", true, true, outcome::reached_link, ""},
    {"create: empty path", create_, "", false, true, outcome::invalid_parameter, "Invalid parameter 'directory'."},
    {"create: no link", create_, "/U", false, false, outcome::session_expired, ""},
    {"remove: empty path", remove_, "", false, true, outcome::invalid_parameter, "Invalid parameter 'path'."},
    {"remove: no link", remove_, "/A", false, false, outcome::session_expired, ""},
    {"disk_free: no link", disk_free_, "", false, false, outcome::session_expired, ""},
    {"disk_free: reaches the link", disk_free_, "", true, true, outcome::reached_link, ""},
    {"query: no link", query_, "", false, false, outcome::session_expired, ""},
    {"advertise: no link", advertise_, "", false, false, outcome::session_expired, ""},
    {"request: throwing stream beats no link", request_, "", true, false, outcome::stream_failure, ""},
    {"request: no link", request_, "", false, false, outcome::session_expired, ""},
    {"request: reaches the link", request_, "", false, true, outcome::reached_link, ""},
};

class core_session_check_order : public testing::TestWithParam<check_case> {};

TEST_P(core_session_check_order, fails_at_the_first_check_that_fails)
{
    check_case const& row = GetParam();
    fake_connection link;
    // Gives the link the files and directory that the rows' paths name, so an operation that
    // reaches the link does not fail there.
    link.add_file("/DEVICE.BPB", "info");
    link.add_file("/A", "a");
    link.add_directory("/U");
    session s(1);
    if (row.with_link)
        s.add(&link, false);
    std::stringstream stream("bytes");
    if (row.throwing_stream)
        stream.exceptions(std::ios::badbit);

    outcome result = outcome::reached_link;
    std::string text;
    try {
        // Any exception other than the three caught below escapes and fails the test.
        row.call(s, row.path, stream);
    } catch (kelvo::invalid_parameter const& failure) {
        result = outcome::invalid_parameter;
        text = failure.what();
    } catch (kelvo::stream_failure const&) {
        result = outcome::stream_failure;
    } catch (kelvo::session_expired const&) {
        result = outcome::session_expired;
    }
    EXPECT_STREQ(name_of(result), name_of(row.expected)) << row.what;
    if (row.expected == outcome::invalid_parameter) {
        EXPECT_EQ(text, row.text) << row.what;
    }
    // Exactly one recorded call when the row expects the link to be reached, and none when an
    // earlier check stops the operation.
    EXPECT_EQ(link.calls().size(), row.expected == outcome::reached_link ? 1u : 0u) << row.what;
}

INSTANTIATE_TEST_SUITE_P(table, core_session_check_order, testing::ValuesIn(check_order));

class core_session_forwarding : public testing::Test {
protected:
    // Every test starts with the link added and active.
    void SetUp() override { s.add(&link, false); }

    // A read of "/BIG" on another thread, blocked inside the link.
    std::future<std::string> blocked_read()
    {
        link.add_file("/BIG", "contents");
        // Only the next read blocks inside the link; later reads run normally.
        link.block_next(op::read);
        auto reader = std::async(std::launch::async, [this] {
            std::stringstream out;
            s.read("/BIG", out);
            return out.str();
        });
        // Returns only once the reader is inside the link, so the caller acts on an operation
        // still in progress.
        EXPECT_TRUE(link.wait_until_blocked());
        return reader;
    }

    fake_connection link;
    // Declared after link, so the session is destroyed before the link it points to.
    session s{1};
};

TEST_F(core_session_forwarding, paths_reach_the_link_normalised)
{
    link.add_file("/U/0/A.BPB", "abc");
    std::stringstream out;
    // Duplicate slashes, "." segments and the trailing slash are dropped before the path reaches
    // the link.
    s.read("//U/0/./A.BPB/", out);
    EXPECT_EQ(out.str(), "abc");
    std::stringstream in("xyz");
    // A relative path gains a leading slash: "U/0/B.BPB" arrives as "/U/0/B.BPB".
    s.write("U/0/B.BPB", in);
    EXPECT_EQ(link.file("/U/0/B.BPB"), "xyz");
    ASSERT_EQ(link.sent_messages().size(), 2u);
    EXPECT_EQ(link.sent_messages()[0].path, "/U/0/A.BPB");
    EXPECT_EQ(link.sent_messages()[1].path, "/U/0/B.BPB");
}

TEST_F(core_session_forwarding, fetch_replaces_the_callers_entries)
{
    link.add_file("/U/0/A.BPB", "abc");
    kelvo::entries out = {kelvo::entry(std::string("OLD"))};
    // The old "OLD" entry is replaced by the one entry under /U, the directory "0".
    EXPECT_TRUE(s.fetch("/U", out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.begin()->name(), "0");
    EXPECT_TRUE(out.begin()->is_directory());

    // A failing session leaves the caller's set alone.
    s.remove(&link);
    // After the only link is removed, fetch throws before touching out, so the earlier entry
    // survives.
    EXPECT_THROW(s.fetch("/U", out), kelvo::session_expired);
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(core_session_forwarding, link_failures_pass_through_and_release_the_links_mutex)
{
    std::stringstream out;
    // A link error reaches the caller unchanged.
    EXPECT_THROW(s.read("/MISSING", out), kelvo::no_such_file_or_directory);
    EXPECT_EQ(s.links(), 1u);  // would deadlock if the mutex were still held
    // A later operation still works and create returns true.
    EXPECT_TRUE(s.create("/NEW"));
    EXPECT_TRUE(link.has_directory("/NEW"));
}

TEST_F(core_session_forwarding, raw_query_advertise_and_request_answer_status_codes)
{
    // The link answers query 8 with status 1 and "reply", notification 2 with 202, and request
    // with 5 and "data".
    link.script_query(8, 1, "reply");
    link.script_notification(2, 202);
    link.script_request(5, "data");
    // query and advertise are called through the kelvo::session interface, request through the
    // core session.
    kelvo::session& api = s;
    std::stringstream params("p"), result;
    EXPECT_EQ(api.query(8, params, result), 1);
    EXPECT_EQ(result.str(), "reply");
    EXPECT_EQ(api.advertise(2, params), 202);
    std::stringstream header("h"), out, in;
    EXPECT_EQ(s.request(header, out, in, true), 5);
    EXPECT_EQ(out.str(), "data");
    auto const sent = link.sent_messages();
    // One message each for the query, the notification and the request, in call order.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, 8);
    EXPECT_EQ(sent[0].bytes, "p");
    EXPECT_EQ(sent[2].header, "h");
}

TEST_F(core_session_forwarding, cancel_ends_a_blocked_read_on_another_thread)
{
    auto reader = blocked_read();
    s.cancel();  // needs no links mutex, which the reader holds
    ASSERT_EQ(reader.wait_for(test_limits::hang_limit), std::future_status::ready);
    // The cancelled read ends with operation_canceled.
    EXPECT_THROW(reader.get(), kelvo::operation_canceled);
    // The link records exactly one cancel.
    EXPECT_EQ(link.cancels(), 1);

    std::stringstream out;  // the request was consumed
    s.read("/BIG", out);
    EXPECT_EQ(out.str(), "contents");
}

TEST_F(core_session_forwarding, removing_a_link_waits_for_the_running_operation)
{
    auto reader = blocked_read();
    auto remover = std::async(std::launch::async, [this] { return s.remove(&link); });
    // Still pending after 20 ms, because the read holds the link.
    EXPECT_EQ(remover.wait_for(20ms), std::future_status::timeout);
    link.unblock();
    ASSERT_EQ(reader.wait_for(test_limits::hang_limit), std::future_status::ready);
    EXPECT_EQ(reader.get(), "contents");
    ASSERT_EQ(remover.wait_for(test_limits::hang_limit), std::future_status::ready);
    // true because the only link was removed and the table is now empty.
    EXPECT_TRUE(remover.get());
}

TEST(core_session_cancel, without_links_does_nothing)
{
    session s(1);
    // With no links, cancel reaches nothing.
    s.cancel();
    fake_connection link;
    s.add(&link, false);
    s.remove(&link);
    s.cancel();
    // After the link has been removed, cancel is not passed to it either.
    EXPECT_EQ(link.cancels(), 0);
}

}  // namespace
