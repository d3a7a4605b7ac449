/*
 * Checks the kelvo exception family in three ways. A parameter table raises each class with one
 * set of constructor arguments and compares what() and the trace records a capturing logger
 * collects while it is built. kinds_of and describe turn a row of dynamic_cast checks into a
 * space-separated list of the bases an object is caught as, compared per class. caught_as throws a
 * copy and reports whether one handler type catches it. Further tests check the accessors path(),
 * user_id() and postpone() and that the category classes are abstract.
 */
#include <gmock/gmock.h>

#include <functional>
#include <ios>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kelvo/exceptions.hpp"
#include "support/capturing_logger.hpp"

using namespace kelvo;
using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

// Passed as the X argument; no expected what() in the table contains its text, so every row with a
// cause shows the message is built without it.
std::runtime_error const cause("cause text that must never show");

// One row: label names the instance, raise throws, text is the expected what(), and traces lists
// the expected log records in order; an empty traces means the constructor must log nothing at
// all.
struct text_case {
    char const* label;
    std::function<void()> raise;
    std::string text;
    // Each expected trace record as "file@" and "function: message".
    std::vector<std::pair<std::string, std::string>> traces;
};

// The arguments are captured by value, so each call of the returned function builds a fresh E from
// copies and a row can run any number of times.
template <typename E, typename... Args>
std::function<void()> raising(Args... args)
{
    // Deduction fixes which constructor runs: a literal decays to char const*, s_text stays
    // std::string, 7u picks an unsigned overload and 250ul an unsigned long one.
    return [=] { throw E(args...); };
}

// A std::string argument, so rows using it reach the std::string constructors rather than the C
// string ones.
std::string const s_text = "x";
// Builds the prefix a record must start with and the tail it must end with; record("file_exists",
// D, "Path not specified.") gives "src/kelvo/file_exists@" and "kelvo::file_exists::file_exists():
// Path not specified.".
std::pair<std::string, std::string> record(std::string const& cls, std::string const& sig, std::string const& message)
{
    return {"src/kelvo/" + cls + "@", "kelvo::" + cls + "::" + cls + sig + ": " + message};
}
// Signature suffixes of the default and the cause-taking constructors as they appear in a trace
// record.
std::string const D = "()";
std::string const X = "(const std::exception &)";

// Label letters: D default, X with a cause, T with text, TX with both; no_such_user D and X expect
// two records, the base class's first, because a base constructor runs before the derived one.
std::vector<text_case> const text_cases = {
    {"unidentified_host_error D", raising<unidentified_host_error>(), "Unidentified host error.", {}},
    {"unidentified_host_error X", raising<unidentified_host_error>(cause), "Unidentified host error.", {}},
    {"invalid_command D", raising<invalid_command>(), "Undefined invalid command.",
     {record("invalid_command", D, "WARNING: Command not specified!")}},
    {"invalid_command X", raising<invalid_command>(cause), "Undefined invalid command.",
     {record("invalid_command", X, "WARNING: Command not specified!")}},
    {"invalid_command T empty", raising<invalid_command>(""), "Invalid command ''.", {}},
    {"invalid_command TX string", raising<invalid_command>(s_text, cause), "Invalid command 'x'.", {}},
    {"invalid_parameter D", raising<invalid_parameter>(), "Invalid parameter.",
     {record("invalid_parameter", D, "WARNING: Parameter not specified!")}},
    {"invalid_parameter X", raising<invalid_parameter>(cause), "Invalid parameter",
     {record("invalid_parameter", X, "WARNING: Parameter not specified!")}},
    {"invalid_parameter T", raising<invalid_parameter>("p"), "Invalid parameter 'p'.", {}},
    {"operation_not_permitted D", raising<operation_not_permitted>(), "Operation not permitted.", {}},
    {"operation_not_permitted T", raising<operation_not_permitted>(s_text), "Operation 'x' not permitted.", {}},
    {"file_exists D", raising<file_exists>(), "Operation not permitted.",
     {record("file_exists", D, "Path not specified.")}},
    {"file_exists T", raising<file_exists>("/U/0/USERID.BPB"), "Operation not permitted.", {}},
    {"directory_exists D", raising<directory_exists>(), "Operation not permitted.",
     {record("directory_exists", D, "Path not specified.")}},
    {"directory_exists X", raising<directory_exists>(cause), "Operation not permitted.",
     {record("directory_exists", X, "Path not specified.")}},
    {"no_such_file_or_directory D", raising<no_such_file_or_directory>(), "No such file or directory.",
     {record("no_such_file_or_directory", D, "WARNING: Path not specified!")}},
    {"no_such_file_or_directory C string", raising<no_such_file_or_directory>("/U/0/E"), "Path '/U/0/E' do not exist.", {}},
    {"no_such_file_or_directory std::string", raising<no_such_file_or_directory>(std::string("/U/0/E")),
     "Path '/U/0/E' do not exists.", {}},
    {"no_such_file_or_directory C string TX", raising<no_such_file_or_directory>("/U/0/E", cause),
     "Path '/U/0/E' do not exists.", {}},
    {"no_such_user D", raising<no_such_user>(), "No such file or directory.",
     {record("no_such_file_or_directory", D, "WARNING: Path not specified!"),
      record("no_such_user", D, "WARNING: User identifier not specified!")}},
    {"no_such_user X", raising<no_such_user>(cause), "No such file or directory.",
     {record("no_such_file_or_directory", X, "WARNING: Path not specified!"),
      record("no_such_user", X, "WARNING: User identifier not specified!")}},
    {"no_such_user 7", raising<no_such_user>(7u), "Path '/U/7' do not exists.", {}},
    {"no_such_user 7 X", raising<no_such_user>(7u, cause), "Path '/U/7' do not exists.", {}},
    {"unidentified_device_error T", raising<unidentified_device_error>("verbatim."), "verbatim.", {}},
    {"not_implemented D", raising<not_implemented>(), "Functionality not implemented.", {}},
    {"invalid_content X", raising<invalid_content>(cause), "Invalid content.", {}},
    {"checksum_failure T empty", raising<checksum_failure>(""), "", {}},
    {"device_busy D", raising<device_busy>(), "Device busy.", {}},
    {"try_again D", raising<try_again>(), "Try again", {}},
    {"try_again postpone", raising<try_again>(250ul), "Try again", {}},
    {"try_again postpone T", raising<try_again>(250ul, "Later"), "Later", {}},
    {"try_again postpone T X", raising<try_again>(250ul, s_text, cause), "x", {}},
    {"wait_for_idling D", raising<wait_for_idling>(), "Wait for idling.", {}},
    {"wait_for_idling T", raising<wait_for_idling>("w"), "w", {}},
    {"disk_full D", raising<disk_full>(), "Disk full.", {}},
    {"prerequisite_not_met D", raising<prerequisite_not_met>(), "Prerequisite not met.", {}},
    {"insufficient_buffer D", raising<insufficient_buffer>(), "Insufficient buffer.", {}},
    {"insufficient_buffer X", raising<insufficient_buffer>(cause), "Insufficient buffer", {}},
    {"operation_canceled D", raising<operation_canceled>(), "Operation canceled.", {}},
    {"operation_timed_out X", raising<operation_timed_out>(cause), "Operation timed out.", {}},
    {"link_lost D", raising<link_lost>(), "Link lost.", {}},
    {"link_lost T", raising<link_lost>("gone"), "gone", {}},
    {"link_lost TX", raising<link_lost>("gone", cause), "gone", {}},
    {"session_expired D", raising<session_expired>(), "Session expired.", {}},
    {"session_expired X", raising<session_expired>(cause), "Session expired.", {}},
    {"filesystem_corrupted T", raising<filesystem_corrupted>("fs"), "fs", {}},
    {"bad_response T empty", raising<bad_response>(""), "Bad response: .", {}},
    {"bad_response T full stop", raising<bad_response>("Failed to parse local time information."),
     "Bad response: Failed to parse local time information..", {}},
    {"unexpected_response T", raising<unexpected_response>(s_text), "Unexpected response: x.", {}},
    {"unsupported_response D", raising<unsupported_response>(), "Unsupported response.", {}},
    {"inconsistent_behavior TX", raising<inconsistent_behavior>("y", cause), "Inconsistent behavior: y.", {}},
    {"insufficient_permissions D", raising<insufficient_permissions>(), "Insufficient permissions.", {}},
    {"system_busy T", raising<system_busy>("held"), "held", {}},
    {"invalid_function T", raising<invalid_function>("f"), "Invalid function: f.", {}},
    {"bad_data TX", raising<bad_data>(std::string("x"), cause), "Bad data: x.", {}},
    {"bad_data D", raising<bad_data>(), "Bad data.", {}},
};

// gtest calls this to print a parameter in failure output, so a failing row shows only its label
// rather than the bytes of the std::function.
void PrintTo(text_case const& c, std::ostream* os)
{
    *os << c.label;
}

class exception_texts : public testing::TestWithParam<text_case> {};

TEST_P(exception_texts, text_and_trace_records)
{
    // Created before raising so the records written during construction land in it.
    capturing_logger logger;
    text_case const& c = GetParam();
    try {
        c.raise();
        FAIL() << "nothing thrown";
    } catch (kelvo::exception const& e) {
        // The text is checked twice, through std_base() and through a dynamic_cast to
        // std::exception; both paths must reach the same what().
        EXPECT_EQ(e.std_base().what(), c.text);
        auto const* standard = dynamic_cast<std::exception const*>(&e);
        ASSERT_NE(standard, nullptr);
        EXPECT_EQ(standard->what(), c.text);
        // Exactly one of the two flags holds for every class in the table.
        EXPECT_NE(e.is_logic_error(), e.is_runtime_error());
    }
    // Records with their time stripped, so they can be compared to fixed text.
    auto const lines = logger.lines_without_time();
    ASSERT_EQ(lines.size(), c.traces.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // rfind with position 0 only matches at the start, so this is a starts-with test on the
        // "file@" part.
        EXPECT_EQ(lines[i].rfind(c.traces[i].first, 0), 0u) << lines[i];
        // The leading space requires the function part to be a separate word after the prefix, not
        // glued to it.
        EXPECT_THAT(lines[i], HasSubstr(" " + c.traces[i].second)) << lines[i];
        // Ends-with test: the last characters of the line must equal the "function: message" part.
        EXPECT_EQ(lines[i].substr(lines[i].size() - c.traces[i].second.size()), c.traces[i].second);
    }
}

INSTANTIATE_TEST_SUITE_P(all, exception_texts, testing::ValuesIn(text_cases),
                         [](auto const& info) {
                             // Turns the label into a gtest name; "invalid_command T empty"
                             // becomes "invalid_command_T_empty"; labels must stay distinct after
                             // this, since gtest rejects two instances of one name.
                             std::string name = info.param.label;
                             // isalnum takes an unsigned char value; the cast keeps a negative
                             // char from reaching it.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Which bases a thrown object is caught as.
struct kinds {
    // One flag per base tested, in the order describe prints them.
    bool logic, runtime, ios, host, device, connection, protocol, system, sharing, interrupted, not_existing;
};

template <typename E>
kinds kinds_of(E const& object)
{
    // Converting to kelvo::exception first requires E to derive from it and makes every
    // dynamic_cast start from the same base; the casts still see the full dynamic type, so
    // cross-casts to standard bases work.
    kelvo::exception const* e = &object;
    return {dynamic_cast<std::logic_error const*>(e) != nullptr,
            dynamic_cast<std::runtime_error const*>(e) != nullptr,
            dynamic_cast<std::ios_base::failure const*>(e) != nullptr,
            dynamic_cast<host_error const*>(e) != nullptr,
            dynamic_cast<device_error const*>(e) != nullptr,
            dynamic_cast<connection_error const*>(e) != nullptr,
            dynamic_cast<protocol_error const*>(e) != nullptr,
            dynamic_cast<kelvo::system_error const*>(e) != nullptr,
            dynamic_cast<sharing_error const*>(e) != nullptr,
            dynamic_cast<interrupted const*>(e) != nullptr,
            dynamic_cast<not_existing const*>(e) != nullptr};
}

std::string describe(kinds const& k)
{
    // Joins the names of set flags in field order with single spaces, e.g. runtime, device and
    // sharing give "runtime device sharing"; no flag set gives "".
    std::string s;
    auto add = [&](bool on, char const* name) {
        if (on)
            s += std::string(s.empty() ? "" : " ") + name;
    };
    add(k.logic, "logic");
    add(k.runtime, "runtime");
    add(k.ios, "ios");
    add(k.host, "host");
    add(k.device, "device");
    add(k.connection, "connection");
    add(k.protocol, "protocol");
    add(k.system, "system");
    add(k.sharing, "sharing");
    add(k.interrupted, "interrupted");
    add(k.not_existing, "not_existing");
    return s;
}

TEST(exception_family, each_class_is_caught_as_its_bases)
{
    // Swallows the records that default constructors such as invalid_command() write.
    capturing_logger quiet;
    // Each row pairs the found list with the expected one, so a mismatch names both lists and the
    // row index.
    std::vector<std::pair<std::string, std::string>> const expected = {
        {describe(kinds_of(unidentified_host_error())), "logic host"},
        {describe(kinds_of(invalid_command())), "logic host"},
        {describe(kinds_of(invalid_parameter())), "logic host"},
        {describe(kinds_of(operation_not_permitted())), "logic host"},
        {describe(kinds_of(file_exists())), "logic host"},
        {describe(kinds_of(directory_exists())), "logic host"},
        {describe(kinds_of(no_such_file_or_directory())), "runtime host not_existing"},
        {describe(kinds_of(no_such_user())), "runtime host not_existing"},
        {describe(kinds_of(unidentified_device_error())), "runtime device"},
        {describe(kinds_of(not_implemented())), "runtime device"},
        {describe(kinds_of(invalid_content())), "runtime device"},
        {describe(kinds_of(checksum_failure())), "runtime device"},
        {describe(kinds_of(device_busy())), "runtime device sharing"},
        {describe(kinds_of(try_again())), "runtime device sharing"},
        {describe(kinds_of(wait_for_idling())), "runtime device sharing"},
        {describe(kinds_of(disk_full())), "runtime device"},
        {describe(kinds_of(prerequisite_not_met())), "runtime device"},
        {describe(kinds_of(insufficient_buffer())), "logic device"},
        {describe(kinds_of(operation_canceled())), "runtime connection interrupted"},
        {describe(kinds_of(operation_timed_out())), "runtime connection"},
        {describe(kinds_of(link_lost())), "runtime connection"},
        {describe(kinds_of(session_expired())), "runtime connection"},
        {describe(kinds_of(filesystem_corrupted())), "runtime connection"},
        {describe(kinds_of(bad_response())), "runtime protocol"},
        {describe(kinds_of(unexpected_response())), "runtime protocol"},
        {describe(kinds_of(unsupported_response())), "runtime protocol"},
        {describe(kinds_of(inconsistent_behavior())), "runtime protocol"},
        {describe(kinds_of(insufficient_permissions())), "runtime system"},
        {describe(kinds_of(system_busy())), "runtime system sharing"},
        {describe(kinds_of(invalid_function())), "logic"},
        {describe(kinds_of(bad_data())), "runtime"},
        {describe(kinds_of(stream_failure())), "runtime ios"},
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i].first, expected[i].second) << "row " << i;
}

template <typename Handler, typename E>
bool caught_as(E const& object)
{
    // throw copies the object as its static type E, which is deduced as the concrete class, so the
    // handler sees the full type.
    try {
        throw object;
    } catch (Handler const&) {
        return true;
    } catch (...) {
        // Any other exception type counts as not caught instead of escaping the test.
        return false;
    }
}

TEST(exception_family, handlers_catch_by_category_and_standard_base)
{
    capturing_logger quiet;
    // try_again and wait_for_idling are also caught as device_busy, and session_expired as
    // link_lost, so these classes derive from the others, not only from the shared categories.
    for (bool caught : {caught_as<device_error>(try_again()), caught_as<sharing_error>(try_again()),
                        caught_as<device_busy>(try_again()), caught_as<std::runtime_error>(try_again()),
                        caught_as<kelvo::exception>(try_again()), caught_as<std::exception>(try_again()),
                        caught_as<device_error>(wait_for_idling()), caught_as<sharing_error>(wait_for_idling()),
                        caught_as<device_busy>(wait_for_idling()), caught_as<std::runtime_error>(wait_for_idling()),
                        caught_as<kelvo::exception>(wait_for_idling()), caught_as<std::exception>(wait_for_idling()),
                        caught_as<not_existing>(no_such_user(2u)), caught_as<host_error>(no_such_user(2u)),
                        caught_as<connection_error>(session_expired()), caught_as<link_lost>(session_expired()),
                        caught_as<std::logic_error>(file_exists("/a")), caught_as<kelvo::exception>(bad_data()),
                        caught_as<kelvo::exception>(stream_failure()), caught_as<std::ios_base::failure>(stream_failure())})
        EXPECT_TRUE(caught);
    // Negative cases: try_again is no logic_error, and device_busy, though a sharing_error, is not
    // a kelvo system_error.
    EXPECT_FALSE(caught_as<std::logic_error>(try_again()));
    EXPECT_FALSE(caught_as<kelvo::system_error>(device_busy()));

    stream_failure const failure;
    // Only the start of the text is fixed for stream_failure.
    EXPECT_THAT(failure.what(), testing::StartsWith("Stream failure."));
    EXPECT_TRUE(failure.is_runtime_error());
    EXPECT_FALSE(failure.is_logic_error());
    EXPECT_TRUE(invalid_command("c").is_logic_error());
    EXPECT_TRUE(operation_canceled().is_runtime_error());
}

TEST(exception_family, data_members)
{
    capturing_logger logger;
    // The std::string constructor keeps the path, and object_id() gives the same text.
    no_such_file_or_directory const path_missing(std::string("/U/0/E"));
    EXPECT_EQ(path_missing.path(), "/U/0/E");
    EXPECT_EQ(path_missing.object_id(), "/U/0/E");

    no_such_user const seven(7u);
    // A user id of 7 yields the path "/U/7"; the default object has user id 0 and an empty path.
    EXPECT_EQ(seven.path(), "/U/7");
    EXPECT_EQ(seven.user_id(), 7u);
    no_such_user const none;
    EXPECT_EQ(none.user_id(), 0u);
    EXPECT_EQ(none.path(), "");

    file_exists const exists("/U/0/USERID.BPB");
    EXPECT_EQ(exists.path(), "/U/0/USERID.BPB");
    // postpone() is 1000 unless a number is passed first; the text-and-cause constructor without a
    // number also keeps 1000.
    EXPECT_EQ(try_again().postpone(), 1000u);
    EXPECT_EQ(try_again(250ul).postpone(), 250u);
    EXPECT_EQ(try_again(250ul, "Later").postpone(), 250u);
    EXPECT_EQ(try_again("Later", cause).postpone(), 1000u);
    // The same "/U/<id>" form that no_such_user uses for its path.
    EXPECT_EQ(user_id2home_dir(3), "/U/3");
}

TEST(exception_family, categories_and_intermediates_are_abstract)
{
    // Abstract classes cannot be thrown themselves, only caught as bases of the concrete classes.
    EXPECT_TRUE(std::is_abstract_v<kelvo::exception>);
    EXPECT_TRUE(std::is_abstract_v<host_error>);
    EXPECT_TRUE(std::is_abstract_v<device_error>);
    EXPECT_TRUE(std::is_abstract_v<connection_error>);
    EXPECT_TRUE(std::is_abstract_v<protocol_error>);
    EXPECT_TRUE(std::is_abstract_v<kelvo::system_error>);
    EXPECT_TRUE(std::is_abstract_v<sharing_error>);
    EXPECT_TRUE(std::is_abstract_v<interrupted>);
    EXPECT_TRUE(std::is_abstract_v<not_existing>);
}

}  // namespace
