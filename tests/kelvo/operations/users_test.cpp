// The user and credential operations: the records under "/U", the order in
// which user folders are searched, and what never reaches a trace line.
#include <future>

#include "kelvo/exceptions.hpp"
#include "kelvo/session_lock.hpp"
#include "kelvo/trace.hpp"
#include "operations_fixture.hpp"
#include "support/capturing_logger.hpp"
#include "support/hang_limit.hpp"

using namespace std::chrono_literals;

namespace {

// Adds helpers that place user records in the fake file tree and read trace lines. The
// capturing_logger records traces for the whole test.
class users : public operations_fixture {
protected:
    void user_record(std::string const& folder, std::string const& text)
    {
        // Records live at /U/<folder>/USERID.BPB and are encoded from protobuf text.
        link.add_file("/U/" + folder + "/USERID.BPB", encoded("user_id.proto", "data.PbUserIdentifier", text));
    }

    // The record lines of the session's own source among the trace lines.
    std::vector<std::string> session_traces() const
    {
        std::vector<std::string> found;
        for (auto const& line : traces.lines_without_time())
            if (line.rfind("src/kelvo/session@", 0) == 0)
                found.push_back(line.substr(line.find(' ') + 1));
        return found;
    }

    static std::string raw(std::string const& bytes)
    {
        // --decode_raw prints field numbers rather than names, so these checks pin the wire layout
        // apart from the .proto names.
        auto const outcome = protoc_runner::run({"--decode_raw"}, bytes);
        EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
        return protoc_runner::one_line(outcome.out);
    }

    // Whether another thread may lock the session right now.
    bool free_for_another_thread()
    {
        // Returns true if the lock was taken, and false if session_lock threw system_busy. The
        // lock is released when the lambda returns.
        auto other = std::async(std::launch::async, [this] {
            try {
                kelvo::session_lock lock(api, 0);
                return true;
            } catch (kelvo::system_busy const&) {
                return false;
            }
        });
        // The wait is bounded by hang_limit, so a deadlock fails the test instead of hanging it.
        EXPECT_EQ(other.wait_for(test_limits::hang_limit), std::future_status::ready);
        return other.get();
    }

    capturing_logger traces;
};

// A token whose password_token lacks its required `encrypted`.
std::string const record_without_encrypted("\x08\x05\x1a\x03\x0a\x01x", 7);

// Each session trace line starts with the throwing function's signature and ": ".
char const* const users_function = "std::set<uint32> kelvo::session::users() const: ";
char const* const user_id_function = "kelvo::uint32 kelvo::session::user_id(kelvo::uint64) const: ";

}  // namespace

// Reading takes current_user_index from /U/UDB.BPB. Setting sends a merge that carries only that
// field.
TEST_F(users, current_user_is_read_and_merged)
{
    link.add_file("/U/UDB.BPB", encoded("user_database.proto", "data.PbUserDb", "current_user_index: 3"));
    link.add_directory("/U/2");  // the device takes only a user it has
    EXPECT_EQ(api.current_user(), 3u);

    api.current_user(2);
    auto const merge = sent().back();
    EXPECT_EQ(merge.op, op::merge);
    EXPECT_EQ(merge.path, "/U/UDB.BPB");
    EXPECT_EQ(decoded("user_database.proto", "data.PbUserDb", merge.bytes), "current_user_index: 2");
    // Field number 1 on the wire.
    EXPECT_EQ(raw(merge.bytes), "1: 2");
    EXPECT_EQ(api.current_user(), 2u);  // the device keeps the merged field
}

// A missing record gives no_such_file_or_directory, and an empty one gives bad_data. A merge
// refused with invalid_content becomes no_such_user for /U/9. Other merge failures, such as the
// timeout, pass through unchanged.
TEST_F(users, current_user_failures)
{
    EXPECT_THROW(api.current_user(), kelvo::no_such_file_or_directory);

    link.add_file("/U/UDB.BPB", "");
    try {
        api.current_user();
        ADD_FAILURE() << "an empty record parsed";
    } catch (kelvo::bad_data const& failure) {
        EXPECT_STREQ(failure.what(), "Bad data.");
    }

    link.fail_next(op::merge, std::make_exception_ptr(kelvo::invalid_content()));
    try {
        api.current_user(9);
        ADD_FAILURE() << "a refused user was accepted";
    } catch (kelvo::no_such_user const& failure) {
        EXPECT_EQ(failure.user_id(), 9u);
        EXPECT_STREQ(failure.what(), "Path '/U/9' do not exists.");
    }

    link.fail_next(op::merge, std::make_exception_ptr(kelvo::operation_timed_out()));
    EXPECT_THROW(api.current_user(9), kelvo::operation_timed_out);
}

TEST_F(users, users_are_the_numbered_folders_as_stoi_reads_them)
{
    for (char const* folder : {"0", "1", "abc", "10", "5x", "-1", " 7", "99999999999"})
        link.add_directory(std::string("/U/") + folder);
    link.add_file("/U/UDB.BPB", "x");
    link.add_file("/U/42", "a file, not a user");

    // Parsed as std::stoi would: "5x" gives 5, and " 7" gives 7 after leading space. "-1" becomes
    // 4294967295 once converted to uint32. "abc" and "99999999999" throw, are traced and are
    // skipped. UDB.BPB and 42 are files, so they are not users.
    EXPECT_EQ(api.users(), (std::set<kelvo::uint32>{0, 1, 5, 7, 10, 4294967295u}));
    // "99999999999" sorts before "abc": out of range first, then no number.
    EXPECT_EQ(session_traces(), (std::vector<std::string>{std::string(users_function) + "stoi",
                                                          std::string(users_function) + "stoi"}));
    // The listing of /U is the first message sent.
    EXPECT_EQ(sent().front().path, "/U");
}

// The master id can exceed 32 bits: 12345678901 comes back whole. A missing record is reported as
// no_such_user with the folder path, a record without the field as prerequisite_not_met, and one
// that fails to decode as bad_data.
TEST_F(users, master_id_of_a_user)
{
    user_record("5", "master_identifier: 12345678901 email: \"a@example.org\"");
    EXPECT_EQ(api.master_id(5), 12345678901u);
    EXPECT_EQ(sent().back().path, "/U/5/USERID.BPB");

    try {
        api.master_id(6);
        ADD_FAILURE() << "no record, yet a master id";
    } catch (kelvo::no_such_user const& failure) {
        EXPECT_EQ(failure.user_id(), 6u);
        EXPECT_STREQ(failure.what(), "Path '/U/6' do not exists.");
    }

    user_record("7", "email: \"only@example.org\"");
    try {
        api.master_id(7);
        ADD_FAILURE() << "a record without a master id";
    } catch (kelvo::prerequisite_not_met const& failure) {
        EXPECT_STREQ(failure.what(), "Master id not set.");
    }

    link.add_file("/U/8/USERID.BPB", record_without_encrypted);
    EXPECT_THROW(api.master_id(8), kelvo::bad_data);
}

TEST_F(users, user_id_searches_folders_in_name_order)
{
    user_record("2", "master_identifier: 77");
    user_record("10", "master_identifier: 77");
    // The first match in string order wins: "10" sorts before "2", so both folders match 77 and 10
    // is returned.
    EXPECT_EQ(api.user_id(77), 10u);  // "10" comes before "2"
}

TEST_F(users, user_id_passes_over_users_it_cannot_read)
{
    link.add_directory("/U/1");                                // no record: traced
    link.add_file("/U/2/USERID.BPB", record_without_encrypted);  // does not parse: silent
    link.add_directory("/U/nobody");                           // no number: traced
    user_record("3", "email: \"none@example.org\"");           // no master id
    user_record("4", "master_identifier: 0");
    link.add_file("/U/UDB.BPB", "x");

    // In name order "1" < "2" < "3" < "4" < "UDB.BPB" < "nobody", because uppercase sorts first.
    // The search stops at 4 before reaching "nobody", so only the /U/1 trace appears.
    EXPECT_EQ(api.user_id(0), 4u);  // present and 0, never absent
    EXPECT_EQ(session_traces(), (std::vector<std::string>{
                                    std::string(user_id_function) + "Path '/U/1/USERID.BPB' do not exists."}));

    traces.clear();
    try {
        // No folder matches 5, so the whole listing is scanned, and "nobody" adds its stoi trace
        // after the /U/1 one.
        api.user_id(5);
        ADD_FAILURE() << "an unknown master id was found";
    } catch (kelvo::prerequisite_not_met const& failure) {
        EXPECT_STREQ(failure.what(), "Master id not assigned.");
    }
    EXPECT_EQ(session_traces(), (std::vector<std::string>{
                                    std::string(user_id_function) + "Path '/U/1/USERID.BPB' do not exists.",
                                    std::string(user_id_function) + "stoi"}));
    // The lock is released even though user_id threw.
    EXPECT_TRUE(free_for_another_thread());
}

TEST_F(users, user_id_holds_the_session_without_revoking)
{
    user_record("0", "master_identifier: 1");
    {
        kelvo::session_lock mine(api, 0);
        EXPECT_EQ(api.user_id(1), 0u);  // nests in the caller's lock
        // Run on another thread while mine is held, user_id cannot take the lock and throws
        // system_busy rather than waiting.
        auto other = std::async(std::launch::async, [this] { return api.user_id(1); });
        ASSERT_EQ(other.wait_for(test_limits::hang_limit), std::future_status::ready);
        EXPECT_THROW(other.get(), kelvo::system_busy);
    }

    link.cancel_during_next(op::read);
    // A cancel arriving during user_id's own read does not stop it.
    EXPECT_EQ(api.user_id(1), 0u);
    EXPECT_TRUE(link.cancel_pending());  // meant for the caller's next operation
    EXPECT_EQ(link.revokes(), 1);        // only the caller's own lock above revoked
}

// Only field 1, the master id, and field 3, the password token with token and encrypted false, are
// merged. An empty password still writes an empty token.
TEST_F(users, update_credentials_merges_master_id_and_token_only)
{
    link.add_directory("/U/3");
    api.update_credentials(3, 77, "0123456789abcdef");
    api.update_credentials(3, 78, "");

    auto const merges = sent();
    ASSERT_EQ(merges.size(), 2u);
    EXPECT_EQ(merges[0].op, op::merge);
    EXPECT_EQ(merges[0].path, "/U/3/USERID.BPB");
    EXPECT_EQ(decoded("user_id.proto", "data.PbUserIdentifier", merges[0].bytes),
              "master_identifier: 77 password_token { token: \"0123456789abcdef\" encrypted: false }");
    EXPECT_EQ(raw(merges[0].bytes), "1: 77 3 { 1: \"0123456789abcdef\" 2: 0 }");
    EXPECT_EQ(raw(merges[1].bytes), "1: 78 3 { 1: \"\" 2: 0 }");
}

TEST_F(users, update_credentials_failures)
{
    try {
        // Seventeen bytes are rejected before anything is sent, while the 16-byte password above
        // was accepted.
        api.update_credentials(3, 77, "0123456789abcdefg");
        ADD_FAILURE() << "a 17-byte password was accepted";
    } catch (kelvo::invalid_parameter const& failure) {
        EXPECT_STREQ(failure.what(), "Invalid parameter 'password'.");
    }
    EXPECT_TRUE(sent().empty());

    try {
        api.update_credentials(4, 77, "secret");
        ADD_FAILURE() << "a missing user was accepted";
    } catch (kelvo::no_such_user const& failure) {
        EXPECT_EQ(failure.user_id(), 4u);
    }

    link.add_directory("/U/4");
    link.fail_next(op::merge, std::make_exception_ptr(kelvo::invalid_content()));
    // Unlike current_user, which reports invalid_content as no_such_user, update_credentials lets
    // it through unchanged.
    EXPECT_THROW(api.update_credentials(4, 77, "secret"), kelvo::invalid_content);
}

// Runs the success and failure paths of update_credentials and generate_challenge_token, then
// checks that no secret fragment reached the trace.
TEST_F(users, secrets_never_reach_a_trace_line)
{
    std::string const password = "Pa55-word-secret";
    link.add_directory("/U/1");
    api.update_credentials(1, 5, password);
    EXPECT_THROW(api.update_credentials(2, 5, password), kelvo::no_such_user);
    EXPECT_THROW(api.update_credentials(1, 5, password + "!"), kelvo::invalid_parameter);

    // This local nonce shadows the file-level one, so its bytes can be searched for in the trace.
    unsigned char const nonce[16] = {'n', 'o', 'n', 'c', 'e', '-', 's', 'e', 'c', 'r', 'e', 't', '-', 'x', 'y', 'z'};
    link.script_query(6, 0, encoded("kftp_response.proto", "protocol.PbKFtpGenerateChallengeTokenResult",
                                    "token: \"token-secret\""));
    EXPECT_EQ(api.generate_challenge_token(1, nonce), "token-secret");
    link.script_query(6, 107);
    EXPECT_THROW(api.generate_challenge_token(1, nonce), kelvo::no_such_user);
    link.script_query(6, 1);
    EXPECT_THROW(api.generate_challenge_token(1, nonce), kelvo::bad_response);

    // A known line proves the logger was capturing. Without it, an empty trace would pass the
    // checks below.
    kelvo::tracef("test", __LINE__, "check", "%s", "the logger was listening");
    ASSERT_TRUE(traces.contains("the logger was listening"));
    for (char const* secret : {"Pa55", "secret", "nonce"})
        EXPECT_FALSE(traces.contains(secret)) << secret;
}
