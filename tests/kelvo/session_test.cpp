/*
 * Tests core::session's path lookups, called through the kelvo::session interface, against a fake
 * link holding "/DEVICE.BPB" and "/U/0/USERID.BPB". Each lookup row gives the kind expected from
 * entry_type, is_file and is_directory, the answers of has_file and has_directory, and the one
 * directory whose listing the link must be asked for. Further tests cover a missing name keeping
 * the caller's spelling, a listing answered with false, root and fetch_recursively, a session with
 * no links, and raw calls on a session that is not a core session.
 */
#include <gmock/gmock.h>

#include <sstream>

#include "kelvo/core/session.hpp"
#include "kelvo/insufficient_permissions.hpp"
#include "kelvo/invalid_parameter.hpp"
#include "kelvo/no_such_file_or_directory.hpp"
#include "kelvo/session_expired.hpp"
#include "support/fake_connection.hpp"
#include "support/stub_session.hpp"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using op = fake_connection::operation;

enum class kind { directory, file, missing, invalid };

struct lookup_case {
    char const* path;
    kind expected;
    char const* listed;  // the directory fetched; null when nothing is asked
    bool has_file;
    bool has_directory;
};

// A path is looked up by listing its parent: "/U/0" lists "/U" and finds a directory named 0,
// while "/U/0/" lists "/U/0" itself and counts as missing. "/" is answered without asking the
// link, and a path without a leading slash is rejected before anything is sent.
lookup_case const lookups[] = {
    {"/", kind::directory, nullptr, false, true},
    {"/DEVICE.BPB", kind::file, "/", true, false},
    {"/U/0", kind::directory, "/U", false, true},
    {"/U/0/", kind::missing, "/U/0", false, false},
    {"/U/0/USERID.BPB", kind::file, "/U/0", true, false},
    {"/MISSING", kind::missing, "/", false, false},
    {"/NOPE/X", kind::missing, "/NOPE", false, false},  // the link finds no "/NOPE"
    {"DEVICE.BPB", kind::invalid, nullptr, false, false},
};

class session_lookup : public testing::TestWithParam<lookup_case> {
protected:
    void SetUp() override
    {
        link.add_file("/DEVICE.BPB", "info");
        link.add_file("/U/0/USERID.BPB", "id");
        session.add(&link, false);
    }

    fake_connection link;
    kelvo::core::session session{1};
    // Calls go through this base reference, so the table exercises the lookups as the
    // kelvo::session interface exposes them.
    kelvo::session& api = session;
};

TEST_P(session_lookup, entry_type_and_its_users)
{
    lookup_case const row = GetParam();
    switch (row.expected) {
    case kind::directory:
        EXPECT_EQ(api.entry_type(row.path), kelvo::entry::directory);
        EXPECT_TRUE(api.is_directory(row.path));
        EXPECT_FALSE(api.is_file(row.path));
        break;
    case kind::file:
        EXPECT_EQ(api.entry_type(row.path), kelvo::entry::file);
        EXPECT_TRUE(api.is_file(row.path));
        EXPECT_FALSE(api.is_directory(row.path));
        break;
    case kind::missing:
        EXPECT_THROW(api.entry_type(row.path), kelvo::no_such_file_or_directory);
        EXPECT_THROW(api.is_file(row.path), kelvo::no_such_file_or_directory);
        EXPECT_THROW(api.is_directory(row.path), kelvo::no_such_file_or_directory);
        break;
    case kind::invalid:
        // Beyond the exception type, the message must name the 'path' parameter.
        try {
            api.entry_type(row.path);
            ADD_FAILURE() << row.path << " was accepted";
        } catch (kelvo::invalid_parameter const& failure) {
            EXPECT_STREQ(failure.what(), "Invalid parameter 'path'.");
        }
        EXPECT_THROW(api.has_file(row.path), kelvo::invalid_parameter);
        break;
    }
    // Unlike entry_type, has_file and has_directory answer false for a missing path instead of
    // throwing, as the missing rows expect.
    if (row.expected != kind::invalid) {
        EXPECT_EQ(api.has_file(row.path), row.has_file) << row.path;
        EXPECT_EQ(api.has_directory(row.path), row.has_directory) << row.path;
    }
    // Every message sent across all the calls above must be a fetch of the same directory; a row
    // whose listed is null fails on its first message.
    for (auto const& sent : link.sent_messages()) {
        ASSERT_NE(row.listed, nullptr) << row.path << " asked the device";
        EXPECT_EQ(sent.op, op::fetch);
        EXPECT_EQ(sent.path, row.listed);
    }
}

INSTANTIATE_TEST_SUITE_P(table, session_lookup, testing::ValuesIn(lookups));

// A doubled slash is kept as given: the missing name is reported with exactly the caller's text,
// and has_directory still finds "/U//0" once the trailing slash is gone.
TEST(session_file_system, a_missing_name_carries_the_path_unchanged)
{
    fake_connection link;
    link.add_directory("/U/0");
    kelvo::core::session session(1);
    session.add(&link, false);
    try {
        session.entry_type("/U//0/");
        FAIL() << "found";
    } catch (kelvo::no_such_file_or_directory const& failure) {
        EXPECT_EQ(failure.path(), "/U//0/");
    }
    EXPECT_TRUE(session.has_directory("/U//0"));
}

TEST(session_file_system, a_listing_that_answers_false_means_a_file)
{
    fake_connection link;
    kelvo::core::session session(1);
    session.add(&link, false);
    // The link answers the next fetch with false, and entry_type takes that as a file without any
    // listing.
    link.answer_false_next(op::fetch);
    EXPECT_EQ(session.entry_type("/ANYTHING"), kelvo::entry::file);
}

TEST(session_file_system, root_and_fetch_recursively)
{
    fake_connection link;
    link.add_file("/DEVICE.BPB", "info");
    link.add_directory("/U");
    kelvo::core::session session(1);
    session.add(&link, false);

    kelvo::entries out;
    // The root holds "/DEVICE.BPB" and "/U", two entries; the file's size is 4, the length of
    // "info".
    session.root(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.begin()->name(), "DEVICE.BPB");
    EXPECT_EQ(out.begin()->size(), 4u);

    // fetch_recursively returns false and adds nothing, and only one message went out in total,
    // the listing made by root, so it sent nothing of its own.
    EXPECT_FALSE(session.fetch_recursively("/", out));
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(link.sent_messages().size(), 1u);
}

TEST(session_file_system, without_links_only_the_root_and_fetch_recursively_answer)
{
    kelvo::core::session session(1);
    kelvo::entries out;
    // With no link, every call that needs the device throws session_expired, while
    // is_directory("/") and fetch_recursively answer without one.
    EXPECT_THROW(session.root(out), kelvo::session_expired);
    EXPECT_THROW(session.entry_type("/X"), kelvo::session_expired);
    EXPECT_THROW(session.has_file("/X"), kelvo::session_expired);
    EXPECT_THROW(session.has_directory("/U/0"), kelvo::session_expired);
    EXPECT_TRUE(session.is_directory("/"));
    EXPECT_FALSE(session.fetch_recursively("/", out));
}

TEST(session_raw, query_and_advertise_need_a_core_session)
{
    stub_session stub;
    std::stringstream params, result;
    // Raw query and advertise on a session that is not a core session are refused with
    // insufficient_permissions.
    EXPECT_THROW(stub.query(8, params, result), kelvo::insufficient_permissions);
    EXPECT_THROW(stub.advertise(2, params), kelvo::insufficient_permissions);
}

}  // namespace
