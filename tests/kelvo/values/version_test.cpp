/*
 * Checks kelvo::version: parsing from text and whether a failure is traced, the kind that follows
 * from which numbers are defined, text form, comparison and match, setters, and the library's own
 * version. Parse failures are caught by a capturing_logger that lives for one case.
 */
#include <gmock/gmock.h>

#include <ostream>
#include <string>

#include "kelvo/library_version.hpp"
#include "kelvo/trace.hpp"
#include "kelvo/version.hpp"
#include "support/capturing_logger.hpp"

namespace {

// This is the value of any number that is not defined; a later test pins it to the largest size_t.
std::size_t const u = kelvo::version::undefined();

struct parse_case {
    std::string text;
    std::size_t major, minor, patch;
    bool traced;
};

std::ostream& operator<<(std::ostream& out, parse_case const& c)
{
    return out << '"' << c.text << '"';
}

class version_parse_test : public testing::TestWithParam<parse_case> {
protected:
    // Clearing before and after each case keeps loggers from other tests out of the captured
    // lines.
    void SetUp() override { kelvo::clear_trace_loggers(); }
    void TearDown() override { kelvo::clear_trace_loggers(); }
};

TEST_P(version_parse_test, numbers_and_trace)
{
    auto const& c = GetParam();
    capturing_logger logger;
    kelvo::version const from_chars(c.text.c_str());
    kelvo::version const from_string(c.text);
    // The char pointer and string constructors must agree, and parsing never fills the specifier.
    for (auto const& v : {from_chars, from_string}) {
        EXPECT_EQ(v.major(), c.major);
        EXPECT_EQ(v.minor(), c.minor);
        EXPECT_EQ(v.patch(), c.patch);
        EXPECT_EQ(v.specifier(), "");
    }
    auto const lines = logger.lines_without_time();
    if (!c.traced) {
        EXPECT_THAT(lines, testing::IsEmpty());
        return;
    }
    std::string const expected_start =
        "src/kelvo/version@";
    std::string const expected_function =
        " void (anonymous namespace)::fetch_version(const char *, size_t &, size_t &, size_t &): "
        "Failed to parse version string: stoi";
    ASSERT_EQ(lines.size(), 2u);  // one per constructor
    for (auto const& line : lines) {
        EXPECT_THAT(line, testing::StartsWith(expected_start));
        EXPECT_THAT(line, testing::EndsWith(expected_function));
    }
}

// After a dash a number becomes the patch ("1.2-12-g3f5c0d1" gives 12), but a word leaves the
// patch undefined and is traced. A missing minor, or a number too large for stoi, is traced too,
// and numbers read before it are kept. A leading zero, a fourth number, a trailing dash, a leading
// letter or empty text give no numbers and no trace.
INSTANTIATE_TEST_SUITE_P(
    texts, version_parse_test,
    testing::Values(parse_case{"7.4", 7, 4, 0, false}, parse_case{"1.2.3", 1, 2, 3, false},
                    parse_case{"1.2.3-beta", 1, 2, 3, false}, parse_case{"1.2-5", 1, 2, 5, false},
                    parse_case{"1.2-12-g3f5c0d1", 1, 2, 12, false}, parse_case{"1.2-beta", 1, 2, u, true},
                    parse_case{"1", 1, u, u, true}, parse_case{"0", 0, u, u, true},
                    parse_case{"2147483648.1", u, u, u, true}, parse_case{"1.2147483648", 1, u, u, true},
                    parse_case{"01.2", u, u, u, false}, parse_case{"1.2.3.4", u, u, u, false},
                    parse_case{"1.2.3-", u, u, u, false}, parse_case{"x1.2", u, u, u, false},
                    parse_case{"", u, u, u, false}));

TEST(version, null_text_is_not_a_version)
{
    // A null pointer is accepted and gives an uninitialized version.
    EXPECT_TRUE(kelvo::version(static_cast<char const*>(nullptr)).is_uninitialized());
}

struct kind_case {
    kelvo::version value;
    kelvo::version::type_t type;
};

TEST(version, kinds)
{
    using kelvo::version;
    // With no number defined the kind is empty. All three defined is full, major and minor only is
    // branch, and major 0 alone is latest. Any other pattern is obscure. The specifier plays no
    // part, and parsed "7.4" is full because its patch is set to 0.
    kind_case const cases[] = {
        {version(), version::empty},
        {version(u, u, u, "x"), version::empty},
        {version(1, 2, 3), version::full},
        {version(1, 2), version::branch},
        {version(std::size_t{0}), version::latest},
        {version(std::size_t{0}, u, u, "spec"), version::latest},
        {version(1), version::obscure},
        {version(u, 2), version::obscure},
        {version(u, u, 3), version::obscure},
        {version(1, u, 3), version::obscure},
        {version("0"), version::latest},
        {version("1"), version::obscure},
        {version("1.2-beta"), version::branch},
        {version("7.4"), version::full},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.value.string() + " specifier " + c.value.specifier());
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(c.value.is_branch(), c.type == version::branch);
        EXPECT_EQ(c.value.is_latest(), c.type == version::latest);
        EXPECT_EQ(c.value.is_obscure(), c.type == version::obscure);
        EXPECT_EQ(c.value.is_rational(), c.type != version::obscure);
        EXPECT_EQ(c.value.is_empty(), c.type == version::empty);
        EXPECT_EQ(c.value.is_stable(), c.type != version::empty);
    }
}

TEST(version, uninitialized_needs_an_empty_specifier)
{
    kelvo::version const with_specifier(u, u, u, "x");
    // An all-undefined version with a specifier is empty but not uninitialized.
    EXPECT_TRUE(with_specifier.is_empty());
    EXPECT_FALSE(with_specifier.is_uninitialized());
    EXPECT_TRUE(kelvo::version().is_uninitialized());
    EXPECT_TRUE(kelvo::version::uninitialized().is_uninitialized());
    // uninitialized() returns the same object on every call.
    EXPECT_EQ(&kelvo::version::uninitialized(), &kelvo::version::uninitialized());
    EXPECT_EQ(kelvo::version::undefined(), 18446744073709551615u);
}

TEST(version, text_form)
{
    using kelvo::version;
    // The text stops at the first undefined number, so a patch after an undefined minor is
    // dropped. The specifier follows a dash only when the major is written.
    EXPECT_EQ(version(1, u, 3).string(), "1");
    EXPECT_EQ(version(u, 1, 2, "x").string(), "");
    EXPECT_EQ(version(2, 0, u, "rc1").string(), "2.0-rc1");
    EXPECT_EQ(version(1, 2, 3, "b").string(), "1.2.3-b");
    EXPECT_EQ(version("1.2.3-beta").string(), "1.2.3");
    std::string const converted = version(0, 1);
    EXPECT_EQ(converted, "0.1");
}

TEST(version, equality_ignores_the_specifier_but_match_does_not)
{
    using kelvo::version;
    // == and != compare only the numbers; match also needs equal specifiers.
    version const a(1, 2, 3, "a"), b(1, 2, 3, "b");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_FALSE(a.match(b));
    EXPECT_TRUE(a.match(version(1, 2, 3, "a")));
    EXPECT_TRUE(version(1, 2, 3) != version(1, 2, 4));
}

TEST(version, ordering_counts_an_undefined_number_as_largest)
{
    using kelvo::version;
    EXPECT_TRUE(version(1, 2, 3) < version(1, 3, 0));
    // An undefined number sorts above any defined one, so (1,2,3) is below (1,2), whose patch is
    // undefined.
    EXPECT_TRUE(version(1, 2, 3) < version(1, 2));
    EXPECT_TRUE(version(2) > version(1, 9, 9));
    // Ordering ignores the specifier, so <= and >= both hold between a and b.
    EXPECT_TRUE(version(1, 2, 3, "a") <= version(1, 2, 3, "b"));
    EXPECT_TRUE(version(1, 2, 3, "a") >= version(1, 2, 3, "b"));
    EXPECT_FALSE(version(1, 2, 3) < version(1, 2, 3));
}

TEST(version, setters_and_copies)
{
    kelvo::version v;
    v.major(3);
    v.minor(1);
    v.patch(4);
    v.specifier("rc");
    kelvo::version copy;
    copy = v;
    kelvo::version& self = copy;
    // Self-assignment must keep all four parts.
    copy = self;
    EXPECT_TRUE(copy.match(kelvo::version(3, 1, 4, "rc")));
}

TEST(library_version, is_seven_four)
{
    EXPECT_EQ(kelvo::library_version().string(), "7.4.0");
    EXPECT_TRUE(kelvo::library_version().match(kelvo::version(7, 4, 0)));
    EXPECT_EQ(kelvo::library_revision(), 0u);
}

}  // namespace
