/*
 * Checks which exception kelvo::dorvik::check_generic_error throws for each network status code,
 * that the path reaches the message, and that each listed unknown code ends as bad_response.
 */
#include <gtest/gtest.h>

#include <functional>

#include "kelvo/dorvik/check_generic_error.hpp"
#include "kelvo/exceptions.hpp"

namespace {

using kelvo::dorvik::check_generic_error;

// Builds a predicate that matches an exception of type E or of any type derived from it, so the
// table can hold the expected types as values.
template <class E>
std::function<bool(std::exception const&)> is()
{
    return [](std::exception const& thrown) { return dynamic_cast<E const*>(&thrown) != nullptr; };
}

TEST(CheckGenericError, NetworkStatusTable)
{
    struct status_case {
        int code;
        std::function<bool(std::exception const&)> expected;
        char const* name;
    };
    // Besides the device codes, 220 and 440 must give a timeout and a cancellation.
    status_case const cases[] = {
        {100, is<kelvo::unidentified_host_error>(), "unidentified_host_error"},
        {101, is<kelvo::invalid_command>(), "invalid_command"},
        {102, is<kelvo::invalid_parameter>(), "invalid_parameter"},
        {103, is<kelvo::no_such_file_or_directory>(), "no_such_file_or_directory"},
        {104, is<kelvo::directory_exists>(), "directory_exists"},
        {105, is<kelvo::file_exists>(), "file_exists"},
        {106, is<kelvo::operation_not_permitted>(), "operation_not_permitted"},
        {107, is<kelvo::no_such_user>(), "no_such_user"},
        {108, is<kelvo::operation_timed_out>(), "operation_timed_out"},
        {200, is<kelvo::unidentified_device_error>(), "unidentified_device_error"},
        {201, is<kelvo::not_implemented>(), "not_implemented"},
        {202, is<kelvo::device_busy>(), "device_busy"},
        {203, is<kelvo::invalid_content>(), "invalid_content"},
        {204, is<kelvo::checksum_failure>(), "checksum_failure"},
        {205, is<kelvo::disk_full>(), "disk_full"},
        {206, is<kelvo::prerequisite_not_met>(), "prerequisite_not_met"},
        {207, is<kelvo::insufficient_buffer>(), "insufficient_buffer"},
        {208, is<kelvo::wait_for_idling>(), "wait_for_idling"},
        {220, is<kelvo::operation_timed_out>(), "operation_timed_out"},
        {440, is<kelvo::operation_canceled>(), "operation_canceled"},
    };
    for (auto const& c : cases) {
        try {
            check_generic_error(c.code, "/A/B.BPB");
            ADD_FAILURE() << c.code << " threw nothing";
        } catch (kelvo::try_again const&) {
            ADD_FAILURE() << c.code << " threw try_again";
        } catch (std::exception const& thrown) {
            EXPECT_TRUE(c.expected(thrown)) << c.code << " should be " << c.name << ": " << thrown.what();
        }
    }
    // Code 1 is no error here.
    EXPECT_NO_THROW(check_generic_error(1, "/A"));
}

TEST(CheckGenericError, PathsAndUnknownCodes)
{
    try {
        check_generic_error(103, "/U/0/MISSING");
        FAIL();
    } catch (kelvo::no_such_file_or_directory const& thrown) {
        EXPECT_STREQ(thrown.what(), "Path '/U/0/MISSING' do not exists.");
    }
    // 0 and 2 are listed along with codes that no entry names; each must throw bad_response with
    // the same fixed text.
    for (int code : {0, 2, 109, 199, 209, 210, 219, 0x10000, 0x10000 + 104}) {
        try {
            check_generic_error(code, "/A");
            ADD_FAILURE() << code;
        } catch (kelvo::bad_response const& thrown) {
            EXPECT_STREQ(thrown.what(), "Bad response: Unknown error code .") << code;
        }
    }
}

}  // namespace
