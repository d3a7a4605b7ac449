/*
 * Checks the text handling of kelvo::path: normalize, splitting into parent and basename,
 * construction, and joining with an entry or with text. The normalize test runs each case through
 * a mutable path, a mutable string, a const base and a const string. The two mutable ones must be
 * rewritten in place. The const ones must be left as they were, with the normalized text only
 * returned.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "kelvo/path.hpp"

namespace {

struct text_case {
    std::string text;
    std::string expected;
};

// gtest prints this for a failing case, showing both the input and the expected text.
std::ostream& operator<<(std::ostream& out, text_case const& c)
{
    return out << '"' << c.text << "\" -> \"" << c.expected << '"';
}

class normalize_test : public testing::TestWithParam<text_case> {};

TEST_P(normalize_test, every_overload_gives_the_same_text)
{
    auto const& c = GetParam();

    kelvo::path in_place(c.text);
    EXPECT_EQ(kelvo::path::normalize(in_place).string(), c.expected);
    EXPECT_EQ(in_place.string(), c.expected);

    std::string text = c.text;
    EXPECT_EQ(kelvo::path::normalize(text), c.expected);
    EXPECT_EQ(text, c.expected);

    kelvo::path::base const constant_path(c.text);
    EXPECT_EQ(kelvo::path::normalize(constant_path).string(), c.expected);
    EXPECT_EQ(constant_path.string(), c.text);

    std::string const constant_text = c.text;
    EXPECT_EQ(kelvo::path::normalize(constant_text), c.expected);
    EXPECT_EQ(constant_text, c.text);
}

// By these cases, runs of slashes collapse, "." components and a trailing slash are removed, and
// ".." is kept. Relative text gains a leading "/" unless it starts with a "." component: "a"
// becomes "/a" and ".." becomes "/..". Both ".//a" and "/./a" become "./a". Empty text stays
// empty.
INSTANTIATE_TEST_SUITE_P(texts, normalize_test,
                         testing::Values(text_case{"", ""}, text_case{"/", "/"}, text_case{"//", "/"},
                                         text_case{"a", "/a"}, text_case{"a/b/", "/a/b"},
                                         text_case{"/a//b///", "/a/b"}, text_case{"/a/./b/.", "/a/b"},
                                         text_case{".", "."}, text_case{"./", "."}, text_case{"./.", "."},
                                         text_case{"./a/./b", "./a/b"}, text_case{".//a", "./a"},
                                         text_case{"/./a", "./a"}, text_case{"/a/../b", "/a/../b"},
                                         text_case{"/..", "/.."}, text_case{"..", "/.."},
                                         text_case{"/../../etc", "/../../etc"}));

struct split_case {
    std::string text;
    std::string parent;
    std::string basename;
};

std::ostream& operator<<(std::ostream& out, split_case const& c)
{
    return out << '"' << c.text << '"';
}

class split_test : public testing::TestWithParam<split_case> {};

TEST_P(split_test, parent_and_basename)
{
    auto const& c = GetParam();
    kelvo::path const p(c.text);
    EXPECT_EQ(p.parent().string(), c.parent);
    EXPECT_EQ(p.basename().name(), c.basename);
}

// The parent of "/a" is "/" and the parent of "a" is empty. A trailing slash gives an empty
// basename, so "/a/b/" splits into "/a/b" and "".
INSTANTIATE_TEST_SUITE_P(texts, split_test,
                         testing::Values(split_case{"/a/b", "/a", "b"}, split_case{"/a", "/", "a"},
                                         split_case{"/", "/", ""}, split_case{"a", "", "a"},
                                         split_case{"/a/b/", "/a/b", ""}, split_case{"", "", ""}));

TEST(path, construction_keeps_the_text)
{
    EXPECT_EQ(kelvo::path().string(), "");
    // Construction stores the text unchanged; only normalize rewrites it.
    EXPECT_EQ(kelvo::path("a//b/.").string(), "a//b/.");
    EXPECT_EQ(kelvo::path(std::string("x/../")).string(), "x/../");
    // path converts implicitly to std::string.
    std::string const as_text = kelvo::path("/U/0");
    EXPECT_EQ(as_text, "/U/0");
}

struct join_case {
    std::string path;
    std::string joined;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, join_case const& c)
{
    return out << '"' << c.path << "\" with \"" << c.joined << '"';
}

class join_name_test : public testing::TestWithParam<join_case> {};

TEST_P(join_name_test, with_an_entry)
{
    auto const& c = GetParam();
    kelvo::path p(c.path);
    // /= returns the path it changed, and the next line checks this by address.
    kelvo::path& result = (p /= kelvo::path::entry_type(c.joined));
    EXPECT_EQ(&result, &p);
    EXPECT_EQ(p.string(), c.expected);
}

// An entry goes after one "/" unless the path is empty or already ends in one. An empty entry
// leaves the path as it was.
INSTANTIATE_TEST_SUITE_P(names, join_name_test,
                         testing::Values(join_case{"", "b", "b"}, join_case{"/", "b", "/b"},
                                         join_case{"/a", "b", "/a/b"}, join_case{"/a/", "b", "/a/b"},
                                         join_case{"/a", "", "/a"}));

class join_text_test : public testing::TestWithParam<join_case> {};

TEST_P(join_text_test, as_string_character_string_and_path)
{
    auto const& c = GetParam();
    kelvo::path by_string(c.path), by_chars(c.path), by_path(c.path);
    by_string /= c.joined;
    by_chars /= c.joined.c_str();
    by_path /= kelvo::path(c.joined);
    EXPECT_EQ(by_string.string(), c.expected);
    EXPECT_EQ(by_chars.string(), c.expected);
    EXPECT_EQ(by_path.string(), c.expected);
}

// Joining text adds a separator only when neither side supplies one, and it never removes one. So
// "/a/" joined with "/b" keeps both slashes as "/a//b".
INSTANTIATE_TEST_SUITE_P(texts, join_text_test,
                         testing::Values(join_case{"/a", "/b", "/a/b"}, join_case{"/a/", "/b", "/a//b"},
                                         join_case{"/a", "", "/a"}, join_case{"/a", "b/c", "/a/b/c"},
                                         join_case{"", "b", "b"}));

TEST(path, free_join_of_text_and_entry)
{
    using entry = kelvo::path::entry_type;
    // The free / on text and an entry follows the same rule as /= with an entry, and its result
    // compares as a std::string.
    EXPECT_EQ(std::string("/U") / entry("0"), "/U/0");
    EXPECT_EQ(std::string("/U/") / entry("0"), "/U/0");
    EXPECT_EQ(std::string() / entry("0"), "0");
    EXPECT_EQ(std::string("/U") / entry(""), "/U");
}

TEST(path, assignment_copies_the_text)
{
    kelvo::path p("/a");
    p = kelvo::path::base("/b/c");
    EXPECT_EQ(p.string(), "/b/c");
    kelvo::path& self = p;
    // Self-assignment through a reference must leave the text intact.
    p = self;
    EXPECT_EQ(p.string(), "/b/c");
}

}  // namespace
