/*
 * Tests tracef and the process-wide logger registry: the format of a traced line, the cut of a
 * long message, the fixed text for a failed format, how add, set, remove and clear change who is
 * written to, the order loggers are called in, and registration racing with a tracing thread. A
 * capturing_logger built without arguments registers itself, while one built with false must be
 * added by hand. It also covers file_logger, which empties its file on opening and flushes each
 * line, its open and close states, and the default logger.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "kelvo/file_logger.hpp"
#include "kelvo/trace.hpp"
#include "support/capturing_logger.hpp"

using testing::ElementsAre;

namespace {

class trace_test : public testing::Test {
protected:
    // Clearing before and after each test keeps a logger registered in one test from receiving
    // lines of the next.
    void SetUp() override { kelvo::clear_trace_loggers(); }
    void TearDown() override { kelvo::clear_trace_loggers(); }
};

// A traced line is the time as HH:MM:SS, then file@line, the function text and ": ", then the
// message.
std::string const line_pattern = R"(^\d\d:\d\d:\d\d src/kelvo/x@42 void f\(\): )";

TEST_F(trace_test, line_format)
{
    capturing_logger logger;
    kelvo::tracef("src/kelvo/x", 42, "void f()", "value %d and %s", 7, "text");
    auto const lines = logger.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_search(lines[0], std::regex(line_pattern + "value 7 and text$"))) << lines[0];
}

TEST_F(trace_test, nothing_is_written_before_a_logger_is_registered)
{
    // Traced with no logger registered, this line is lost: the logger created next receives only
    // "late".
    kelvo::tracef("src/kelvo/x", 42, "void f()", "%s", "early");
    capturing_logger logger;
    kelvo::tracef("src/kelvo/x", 42, "void f()", "%s", "late");
    ASSERT_EQ(logger.lines().size(), 1u);
    EXPECT_THAT(logger.lines()[0], testing::EndsWith("late"));
}

TEST_F(trace_test, long_message_is_cut_to_the_buffer)
{
    capturing_logger logger;
    std::string const message(6000, 'm');
    kelvo::tracef("f", 1, "g", "%s", message.c_str());
    std::string const line = logger.lines().at(0);
    std::string const prefix_end = "f@1 g: ";
    auto const text = line.substr(line.find(prefix_end) + prefix_end.size());
    // The 6000-character message keeps only its first 5119 characters.
    EXPECT_EQ(text, std::string(5119, 'm'));
}

TEST_F(trace_test, formatting_failure_gives_fixed_message)
{
    capturing_logger logger;
    // An invalid wide character makes glibc's vsnprintf fail.
    kelvo::tracef("src/kelvo/x", 42, "void f()", "%lc", static_cast<wint_t>(0xFFFFFFFF));
    EXPECT_TRUE(std::regex_search(logger.lines().at(0),
                                  std::regex(line_pattern + "<tracef failed to format message>$")));
}

TEST_F(trace_test, registry_operations)
{
    // Built with false so the test controls registration; adding a twice still gives it one line
    // per trace.
    capturing_logger a(false), b(false);
    kelvo::add_trace_logger(&a);
    kelvo::add_trace_logger(&a);
    kelvo::add_trace_logger(&b);
    kelvo::tracef("f", 1, "g", "one");
    EXPECT_EQ(a.lines().size(), 1u);
    EXPECT_EQ(b.lines().size(), 1u);

    // set_trace_logger replaces every registration with this one, so b stops receiving.
    kelvo::set_trace_logger(&a);
    kelvo::tracef("f", 1, "g", "two");
    EXPECT_EQ(a.lines().size(), 2u);
    EXPECT_EQ(b.lines().size(), 1u);

    kelvo::remove_trace_logger(&b);  // not registered: no change
    kelvo::tracef("f", 1, "g", "three");
    EXPECT_EQ(a.lines().size(), 3u);

    // A null set empties the registry and a null add registers nothing, so "four" reaches no
    // logger.
    kelvo::set_trace_logger(nullptr);
    kelvo::add_trace_logger(nullptr);
    kelvo::tracef("f", 1, "g", "four");
    EXPECT_EQ(a.lines().size(), 3u);
}

// Records the order in which loggers are called.
struct order_logger : kelvo::trace_logger {
    explicit order_logger(std::vector<order_logger*>& calls) : calls(calls) {}
    void write(std::string const&) noexcept override { calls.push_back(this); }
    std::vector<order_logger*>& calls;
};

TEST_F(trace_test, loggers_are_called_in_address_order)
{
    std::vector<order_logger*> calls;
    // Array elements ascend in address, and pair[0] must be called first although it was added
    // second.
    order_logger pair[2] = {order_logger(calls), order_logger(calls)};
    kelvo::add_trace_logger(&pair[1]);
    kelvo::add_trace_logger(&pair[0]);
    kelvo::tracef("f", 1, "g", "x");
    EXPECT_THAT(calls, ElementsAre(&pair[0], &pair[1]));
}

TEST_F(trace_test, registration_races_with_tracing_threads)
{
    capturing_logger steady;
    std::atomic<bool> stop{false};
    std::thread tracer([&] {
        while (!stop)
            kelvo::tracef("f", 1, "g", "busy");
    });
    for (int i = 0; i < 2000; ++i) {
        // Each transient logger is destroyed right after its removal while the other thread keeps
        // tracing, so the test relies on no tracing call reaching a logger once
        // remove_trace_logger has returned.
        capturing_logger transient(false);
        kelvo::add_trace_logger(&transient);
        kelvo::remove_trace_logger(&transient);
    }
    stop = true;
    tracer.join();
    auto const before = steady.lines().size();
    kelvo::tracef("f", 1, "g", "after");
    EXPECT_EQ(steady.lines().size(), before + 1);  // the steady registration survived
}

std::string read_file(std::string const& path)
{
    std::ifstream in(path);
    // Reads the whole file; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(trace_test, file_logger_empties_the_file_and_flushes_each_line)
{
    std::string const path = testing::TempDir() + "/trace_file_logger.txt";
    // The old content must be gone before any write for both truncate values, as the check below
    // expects.
    for (bool truncate : {true, false}) {
        std::ofstream(path) << "old content\n";
        kelvo::file_logger logger(path, truncate);
        ASSERT_TRUE(logger.is_open());
        EXPECT_EQ(read_file(path), "");
        logger.write("first");
        // Each write ends the line with a newline and reaches the file at once, visible to a
        // separate read.
        EXPECT_EQ(read_file(path), "first\n");
        kelvo::set_trace_logger(&logger);
        kelvo::tracef("f", 1, "g", "second");
        // Clearing drops the logger from the registry before it is destroyed; the traced line ends
        // with "f@1 g: second" after its time stamp.
        kelvo::clear_trace_loggers();
        EXPECT_THAT(read_file(path), testing::EndsWith("f@1 g: second\n"));
    }
    std::remove(path.c_str());
}

TEST_F(trace_test, file_logger_open_and_close_states)
{
    kelvo::file_logger logger;
    EXPECT_FALSE(logger.is_open());
    // Closing a logger that was never opened sets the stream's fail state.
    logger.close();
    EXPECT_TRUE(logger.stream().fail());
    logger.write("ignored");  // closed: writes nothing, never throws

    std::string const path = testing::TempDir() + "/trace_file_states.txt";
    EXPECT_TRUE(logger.open(path, true));
    EXPECT_FALSE(logger.stream().fail());
    EXPECT_TRUE(logger.open(path, true));  // already open: fails, stays open
    EXPECT_TRUE(logger.stream().fail());

    // A path in a directory that does not exist leaves the logger closed.
    EXPECT_FALSE(kelvo::file_logger("/nonexistent-dir/x.txt", false).is_open());
    std::remove(path.c_str());
}

TEST_F(trace_test, default_logger_is_one_and_unregistered)
{
    kelvo::trace_logger* first = kelvo::default_trace_logger();
    EXPECT_NE(first, nullptr);
    // Every call returns the same object.
    EXPECT_EQ(first, kelvo::default_trace_logger());
    capturing_logger logger;
    kelvo::tracef("f", 1, "g", "only to the capturing logger");
    EXPECT_EQ(logger.lines().size(), 1u);
}

}  // namespace
