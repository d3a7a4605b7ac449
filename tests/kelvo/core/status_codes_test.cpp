/*
 * Checks how each status code a device answers becomes a result or an exception, for each of the
 * four resend groups and for handle_error called directly. outcome runs one operation against a
 * fake send that answers the code once and 0 afterwards, and renders the result or the thrown
 * exception as a string. A whole table of expected strings can then be compared row by row. A code
 * that one group handles differently shows up as a differing cell in its row.
 */
#include <gtest/gtest.h>

#include "kelvo/core/send_with_resends.hpp"
#include "kelvo/core/status_tables.hpp"
#include "kelvo/exceptions.hpp"
#include "support/class_name.hpp"

using kelvo::core::resend_group;

namespace {

// What one operation makes of a device that answers `code` once and 0 after
// that: "returns N after K sends" or "<class>: <text>".
std::string outcome(resend_group group, char const* operation, unsigned int user, int code)
{
    // The sleep is replaced by a no-op, so a code that causes a resend, such as 1 or 2, costs no
    // waiting time.
    kelvo::core::resend_limit no_pause;
    no_pause.sleep = [](std::chrono::milliseconds) {};
    // Counts the sends; the post-increment makes the first call answer code and every later call
    // 0. For example, code 2 for GET_LOCAL_TIME answers 2 then 0, which reads "returns 0 after 2
    // sends".
    int sends = 0;
    try {
        int const result = kelvo::core::send_with_resends(
            group, operation, [&] { return sends++ == 0 ? code : 0; }, user, no_pause);
        return "returns " + std::to_string(result) + " after " + std::to_string(sends) + " sends";
    } catch (std::exception const& e) {
        return class_name(e) + ": " + e.what();
    }
}

// One expected outcome per resend group, in the column order the loop below checks.
struct row {
    int code;
    std::string reading, setting, sync, result;  // GET_LOCAL_TIME, SET_ADB_MODE, START_SYNC, challenge token
};

row same(int code, std::string const& what) { return {code, what, what, what, what}; }

}  // namespace

// Every status code the protocol names, and some it does not, as each group
// of operations sees it. The challenge token is asked for user 3.
TEST(status_codes, each_code_per_operation_group)
{
    // Text for every code that no table knows, such as 3, 99, 109 and -1.
    std::string const unknown = "kelvo::unidentified_device_error: Unknown error code.";
    std::vector<row> const table{
        same(0, "returns 0 after 1 sends"),
        {1, "returns 0 after 2 sends", "returns 1 after 1 sends", "returns 1 after 1 sends", "returns 1 after 1 sends"},
        same(2, "returns 0 after 2 sends"),
        same(3, unknown),
        same(99, unknown),
        same(100, "kelvo::unidentified_host_error: Unidentified host error."),
        {101, "kelvo::invalid_command: Invalid command 'GET_LOCAL_TIME'.",
         "kelvo::invalid_command: Invalid command 'SET_ADB_MODE'.",
         "kelvo::invalid_command: Invalid command 'START_SYNC'.",
         "kelvo::invalid_command: Invalid command 'GENERATE_CHALLENGE_TOKEN'."},
        same(102, "kelvo::invalid_parameter: Invalid parameter."),
        same(103, "kelvo::no_such_file_or_directory: Path '' do not exists."),
        same(104, "kelvo::directory_exists: Operation not permitted."),
        same(105, "kelvo::file_exists: Operation not permitted."),
        {106, "kelvo::operation_not_permitted: Operation 'GET_LOCAL_TIME' not permitted.",
         "kelvo::operation_not_permitted: Operation 'SET_ADB_MODE' not permitted.",
         "kelvo::operation_not_permitted: Operation 'START_SYNC' not permitted.",
         "kelvo::operation_not_permitted: Operation 'GENERATE_CHALLENGE_TOKEN' not permitted."},
        {107, "kelvo::no_such_user: Path '/U/0' do not exists.", "kelvo::no_such_user: Path '/U/0' do not exists.",
         "kelvo::no_such_user: Path '/U/0' do not exists.", "kelvo::no_such_user: Path '/U/3' do not exists."},
        same(108, "kelvo::operation_timed_out: Operation timed out."),
        same(109, unknown),
        same(150, unknown),
        same(199, unknown),
        same(200, "kelvo::unidentified_device_error: Unidentified device error."),
        {201, "kelvo::not_implemented: Functionality not implemented.",
         "kelvo::not_implemented: Functionality not implemented.", "returns 201 after 1 sends",
         "kelvo::not_implemented: Functionality not implemented."},
        same(202, "kelvo::device_busy: Device busy."),
        same(203, "kelvo::invalid_content: Invalid content."),
        same(204, "kelvo::checksum_failure: Checksum failure."),
        same(205, "kelvo::disk_full: Disk full."),
        same(206, "kelvo::prerequisite_not_met: Prerequisite not met."),
        same(207, "kelvo::insufficient_buffer: Insufficient buffer."),
        same(208, "kelvo::wait_for_idling: Wait for idling."),
        same(209, unknown),
        same(210, unknown),
        same(-1, unknown),
    };
    // SCOPED_TRACE adds the code to every failure in this iteration, since the four checks alone
    // would not tell which row failed.
    for (auto const& r : table) {
        SCOPED_TRACE("code " + std::to_string(r.code));
        EXPECT_EQ(outcome(resend_group::reading_query, "GET_LOCAL_TIME", 0, r.code), r.reading);
        EXPECT_EQ(outcome(resend_group::setting_query, "SET_ADB_MODE", 0, r.code), r.setting);
        EXPECT_EQ(outcome(resend_group::sync_notification, "START_SYNC", 0, r.code), r.sync);
        // Only this group is asked for user 3, which is why the 107 row reads /U/3 here and /U/0
        // in the other columns.
        EXPECT_EQ(outcome(resend_group::result_query, "GENERATE_CHALLENGE_TOKEN", 3, r.code), r.result);
    }
}

// The two rows that no operation reaches, since each handles 0 and 2 itself;
// and what the thrown objects carry besides their text.
TEST(status_codes, handle_error_directly)
{
    // 0 and 2 are checked here because every operation in the table handles them before
    // handle_error is reached.
    try {
        kelvo::core::handle_error(0, "", "X", 0);
        ADD_FAILURE() << "no exception";
    } catch (kelvo::invalid_function const& e) {
        EXPECT_STREQ(e.what(), "Invalid function: Invalid error code..");
    }
    try {
        kelvo::core::handle_error(2, "", "X", 0);
        ADD_FAILURE() << "no exception";
    } catch (kelvo::try_again const& e) {
        EXPECT_STREQ(e.what(), "Try again");
        // Besides its text, try_again carries a postponement of 1000.
        EXPECT_EQ(e.postpone(), 1000u);
    }
    // Code 1 is no error for handle_error itself; whether it causes a resend is decided by the
    // group.
    EXPECT_NO_THROW(kelvo::core::handle_error(1, "", "X", 0));
    try {
        kelvo::core::handle_error(107, "", "GENERATE_CHALLENGE_TOKEN", 3);
        ADD_FAILURE() << "no exception";
    } catch (kelvo::no_such_user const& e) {
        EXPECT_EQ(e.user_id(), 3u);
        EXPECT_EQ(e.path(), "/U/3");
    }
    // The system_busy handler comes first, so the test fails if what 202 throws is a system_busy,
    // inheritance included. Only a device_busy that is not a system_busy passes.
    try {
        kelvo::core::handle_error(202, "", "X", 0);
        ADD_FAILURE() << "no exception";
    } catch (kelvo::system_busy const&) {
        ADD_FAILURE() << "202 is the device's busy, not the session lock's";
    } catch (kelvo::device_busy const&) {
    }
}
