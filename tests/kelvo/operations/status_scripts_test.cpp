// How every query and host notification of the session treats the device's
// status codes, by its re-send group.

#include <map>

#include "kelvo/exceptions.hpp"
#include "operations_fixture.hpp"
#include "support/class_name.hpp"
#include "support/stub_session.hpp"

namespace {

// The enumerator values index script_case::by_group, so their order must match the column order
// noted on that field: reading 0, setting 1, sync 2, with_result 3.
enum group { reading, setting, sync, with_result };

// Sixteen bytes passed to generate_challenge_token by the table row below. The tests check only
// outcomes and send counts, never these bytes.
unsigned char const nonce[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255};

// Each row says how to call one session operation, how the fake link must answer it, and which
// expected column in a script row applies to it.
struct operation_case {
    char const* name;  // the operation's name in its exceptions
    group kind;
    // True when the operation goes out as an advertise: it is scripted with script_notification
    // and counted as advertise. False when it is a query, answered with a status and result bytes.
    bool notification;
    // The message id that scripted answers are matched on and that sends_of counts.
    int id;
    void (*call)(kelvo::session&);
    char const* result_message;  // null: none read
    // Protobuf text for result_message, encoded by result_of. Rows that leave both result fields
    // out get null from aggregate initialisation, and their scripted result is then empty.
    char const* result_text;
};

// Every row runs against every script row, so a new row adds one case per script. Names must stay
// unique, because result_of caches by name.
operation_case const operations[] = {
    {"FACTORY_RESET", setting, true, 2, [](kelvo::session& s) { s.reset(true, false, false); }},
    {"GET_LOCAL_TIME", reading, false, 4, [](kelvo::session& s) { s.user_time(); },
     "protocol.PbKFtpGetLocalTimeResult", "date { year: 2024 month: 1 day: 2 } time { hour: 3 minute: 4 seconds: 5 }"},
    {"GET_SYSTEM_TIME", reading, false, 2, [](kelvo::session& s) { s.system_time(); },
     "protocol.PbKFtpGetSystemTimeResult",
     "date { year: 2024 month: 1 day: 2 } time { hour: 3 minute: 4 seconds: 5 } trusted: true"},
    {"SET_LOCAL_TIME", setting, false, 3, [](kelvo::session& s) { s.user_time(kelvo::local_time()); }},
    {"SET_SYSTEM_TIME", setting, false, 1, [](kelvo::session& s) { s.system_time(kelvo::universal_time()); }},
    {"START_SYNC", sync, true, 0, [](kelvo::session& s) { s.start_sync(); }},
    {"STOP_SYNC", sync, true, 1, [](kelvo::session& s) { s.stop_sync(true); }},
    {"SET_ADB_MODE", setting, false, 9, [](kelvo::session& s) { s.enable_adb(true); }},
    {"BATTERY_STATUS", with_result, false, 8, [](kelvo::session& s) { s.battery_status(); },
     "protocol.PbKFtpBatteryStatusResult", "battery_status: 57"},
    {"INACTIVITY_STATUS", with_result, false, 11, [](kelvo::session& s) { s.inactivity_status(); },
     "protocol.PbKFtpGetInactivityPreAlertResult", "inactivity_pre_alert_on: true"},
    {"CLEANUP_DISK_SPACE", with_result, false, 10, [](kelvo::session& s) { s.cleanup_disk(1); },
     "protocol.PbKFtpDiskSpaceResult", "fragment_size: 4096 total_fragments: 10 free_fragments: 5"},
    {"GENERATE_CHALLENGE_TOKEN", with_result, false, 6,
     [](kelvo::session& s) { s.generate_challenge_token(0, nonce); }, "protocol.PbKFtpGenerateChallengeTokenResult",
     "token: \"abc\""},
};

// What one operation must do under one script: how many times it was sent, and how it ended.
struct expected {
    int sends;
    char const* outcome;  // "ok" or the exception's class
};

struct script_case {
    char const* what;
    std::vector<int> statuses;  // the result bytes come with the last one
    // Also the number of success answers scripted after the statuses.
    unsigned int tries;         // the re-send bound
    // Indexed with the group enum, so the column order follows its enumerators.
    expected by_group[4];       // reading, setting, sync, with_result
};

// Compared by content, because outcome_of returns a std::string.
char const* const ok = "ok";

// For example, in "rebooting without a result" ({1, 1, 0}) only reading re-sends, and it needs 3
// sends. The other groups stop at the first answer. That answer carries no result bytes, because
// only the last status gets them, so with_result fails with bad_response. In the last two rows the
// bound of 5 ends the re-sending groups with try_again after 5 sends.
script_case const scripts[] = {
    {"try again, then success", {2, 2, 0}, 50, {{3, ok}, {3, ok}, {3, ok}, {3, ok}}},
    {"rebooting without a result, then success",
     {1, 1, 0},
     50,
     {{3, ok}, {1, ok}, {1, ok}, {1, "kelvo::bad_response"}}},
    {"rebooting with a result",
     {1},
     50,
     {{2, "kelvo::bad_response"}, {1, ok}, {1, ok}, {1, ok}}},
    {"not implemented",
     {201},
     50,
     {{1, "kelvo::not_implemented"}, {1, "kelvo::not_implemented"}, {1, ok}, {1, "kelvo::not_implemented"}}},
    {"invalid command",
     {101},
     50,
     {{1, "kelvo::invalid_command"}, {1, "kelvo::invalid_command"}, {1, "kelvo::invalid_command"},
      {1, "kelvo::invalid_command"}}},
    {"device busy",
     {202},
     50,
     {{1, "kelvo::device_busy"}, {1, "kelvo::device_busy"}, {1, "kelvo::device_busy"}, {1, "kelvo::device_busy"}}},
    {"no such file",
     {103},
     50,
     {{1, "kelvo::no_such_file_or_directory"}, {1, "kelvo::no_such_file_or_directory"},
      {1, "kelvo::no_such_file_or_directory"}, {1, "kelvo::no_such_file_or_directory"}}},
    {"unknown code",
     {-1},
     50,
     {{1, "kelvo::unidentified_device_error"}, {1, "kelvo::unidentified_device_error"},
      {1, "kelvo::unidentified_device_error"}, {1, "kelvo::unidentified_device_error"}}},
    {"a device that keeps asking again",
     {2, 2, 2, 2, 2},
     5,
     {{5, "kelvo::try_again"}, {5, "kelvo::try_again"}, {5, "kelvo::try_again"}, {5, "kelvo::try_again"}}},
    {"rebooting forever, for a reading query",
     {1, 1, 1, 1, 1},
     5,
     {{5, "kelvo::try_again"}, {1, ok}, {1, ok}, {1, "kelvo::bad_response"}}},
};

// "ok", or the class of what the call threw and its text.
std::pair<std::string, std::string> outcome_of(operation_case const& operation, kelvo::session& session)
{
    try {
        // Any exception derived from std::exception becomes the outcome. The first element is then
        // its dynamic class name, which the test compares with the table's strings.
        operation.call(session);
        return {ok, ""};
    } catch (std::exception const& thrown) {
        // The what() text rides along so that a mismatch prints the message.
        return {class_name(thrown), thrown.what()};
    }
}

// The result bytes of an operation, encoded by protoc once.
std::string result_of(operation_case const& operation)
{
    // A static cache shared by every script row and test in the process, keyed by operation name.
    // protoc_runner::encode runs at most once per operation.
    static std::map<std::string, std::string> encoded;
    // Operations without a result message get an empty string, which scripted_device sends as the
    // result bytes.
    if (!operation.result_message)
        return {};
    auto found = encoded.find(operation.name);
    if (found == encoded.end())
        found = encoded
                    .emplace(operation.name, protoc_runner::encode("kftp_response.proto", operation.result_message,
                                                                   operation.result_text))
                    .first;
    return found->second;
}

// A session over its own fake link that answers one operation from a
// script, and after it with success and no result.
struct scripted_device {
    // Everything is scripted before the operation is called. The statuses go in order, then tries
    // success answers. Statuses plus trailing answers together are at least tries, so a re-sending
    // group does not run out of scripted answers before the bound.
    scripted_device(operation_case const& operation, std::vector<int> const& statuses, unsigned int tries)
    {
        session.add(&link, false);
        session.resends(operations_fixture::fast_resends(tries));
        for (std::size_t at = 0; at < statuses.size(); ++at) {
            // Notifications carry no result bytes, so each status is scripted alone.
            if (operation.notification) {
                link.script_notification(operation.id, statuses[at]);
                continue;
            }
            // Only the final status carries the result. Earlier answers, such as the first 1 in
            // {1, 1, 0}, come back with an empty result.
            bool const last = at + 1 == statuses.size();
            link.script_query(operation.id, statuses[at],
                              last ? result_of(operation) : std::string());
        }
        for (unsigned int after = 0; after < tries; ++after) {
            if (operation.notification)
                link.script_notification(operation.id, 0);
            else
                link.script_query(operation.id, 0);
        }
    }

    int sends_of(operation_case const& operation) const
    {
        // Advertise for notifications and query otherwise, so other traffic with the same id is
        // not counted.
        auto const kind = operation.notification ? fake_connection::operation::advertise
                                                 : fake_connection::operation::query;
        int count = 0;
        for (auto const& message : link.sent_messages())
            count += message.id == operation.id && message.op == kind;
        return count;
    }

    // Declared before session, so it is destroyed after the session that holds a pointer to it.
    fake_connection link;
    kelvo::core::session session{1};
};

using status_scripts = operations_fixture;

}  // namespace

// Each script row and operation pair gets a fresh scripted_device, so answers never carry over
// between cases. SCOPED_TRACE names the pair on failure.
TEST_F(status_scripts, every_operation_by_its_group)
{
    for (script_case const& row : scripts) {
        for (operation_case const& operation : operations) {
            SCOPED_TRACE(std::string(row.what) + ": " + operation.name);
            scripted_device device(operation, row.statuses, row.tries);
            auto const [outcome, text] = outcome_of(operation, device.session);
            // The operation's group selects the column of the row.
            expected const& want = row.by_group[operation.kind];
            EXPECT_EQ(outcome, want.outcome) << text;
            EXPECT_EQ(device.sends_of(operation), want.sends);
            // The invalid_command message quotes the operation by the same name as the table.
            if (outcome == "kelvo::invalid_command")
                EXPECT_EQ(text, std::string("Invalid command '") + operation.name + "'.");
            if (outcome == "kelvo::no_such_file_or_directory")
                EXPECT_EQ(text, "Path '' do not exists.");
        }
    }
}

// These use the fixture's own link and api. Status 106 on the reset advertise names FACTORY_RESET.
// Status 107 on a query yields no_such_user with the call's user id: 2 from
// generate_challenge_token, and 0 from battery_status, which takes no user.
TEST_F(status_scripts, not_permitted_and_no_such_user_name_the_operation_and_user)
{
    link.script_notification(2, 106);
    try {
        api.reset(false, false, false);
        ADD_FAILURE() << "no exception";
    } catch (kelvo::operation_not_permitted const& refused) {
        EXPECT_STREQ(refused.what(), "Operation 'FACTORY_RESET' not permitted.");
    }

    link.script_query(6, 107);
    try {
        api.generate_challenge_token(2, nonce);
        ADD_FAILURE() << "no exception";
    } catch (kelvo::no_such_user const& unknown) {
        EXPECT_EQ(unknown.user_id(), 2u);
    }

    link.script_query(8, 107);
    try {
        api.battery_status();
        ADD_FAILURE() << "no exception";
    } catch (kelvo::no_such_user const& unknown) {
        EXPECT_EQ(unknown.user_id(), 0u);
    }
}

// The raw calls return the device's status as an int without throwing, even for 2 and 107, which
// the typed operations above treat differently. The params stream goes out as the message bytes.
TEST_F(status_scripts, raw_query_and_advertise_pass_every_code_through)
{
    link.script_query(8, 2, "reply");
    link.script_notification(5, 107);
    std::stringstream params("ab");
    std::stringstream result;
    EXPECT_EQ(api.query(8, params, result), 2);
    EXPECT_EQ(result.str(), "reply");
    EXPECT_EQ(api.advertise(5, params), 107);

    // Messages are listed in send order: the query first, then the advertise.
    auto const messages = sent();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].bytes, "ab");
    EXPECT_EQ(messages[1].op, op::advertise);
}

// With the link removed, every operation throws session_expired. On stub_session every operation
// throws insufficient_permissions. The final check shows that neither path sent anything.
TEST_F(status_scripts, sessions_without_links_or_not_of_the_library)
{
    session.remove(&link);
    for (operation_case const& operation : operations) {
        SCOPED_TRACE(operation.name);
        EXPECT_EQ(outcome_of(operation, api).first, "kelvo::session_expired");
    }
    stub_session foreign;
    for (operation_case const& operation : operations) {
        SCOPED_TRACE(operation.name);
        EXPECT_EQ(outcome_of(operation, foreign).first, "kelvo::insufficient_permissions");
    }
    EXPECT_TRUE(link.sent_messages().empty());
}
