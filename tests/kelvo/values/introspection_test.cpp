/*
 * Checks how entry and path read a trailing "[n]" index and rebuild it. The same case table goes
 * through entry, which reads the whole name, and through path, which reads only its last
 * dot-separated component. Further tests cover the index constructors, the largest accepted index,
 * and joining and splitting at dots.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

#include "kelvo/introspection/entry.hpp"
#include "kelvo/introspection/path.hpp"

namespace {

using kelvo::introspection::entry;
using kelvo::introspection::path;

// This is the expected index for any text whose last bracket is missing or rejected; a later test
// pins it to UINT64_MAX.
std::uint64_t const no_index = entry::invalid_index();

// Each row holds one text, whether it ends in an accepted index, that index, the text without its
// last bracket, and the text after replacing or appending index 5.
struct index_case {
    std::string text;
    bool is_array;
    std::uint64_t index;
    std::string array;
    std::string at_5;
};

// gtest prints this for a failing case, so the text under test shows in the message.
std::ostream& operator<<(std::ostream& out, index_case const& c)
{
    return out << '"' << c.text << '"';
}

class entry_index_test : public testing::TestWithParam<index_case> {};

TEST_P(entry_index_test, of_the_name)
{
    auto const& c = GetParam();
    entry const e(c.text);
    EXPECT_EQ(e.is_array(), c.is_array);
    EXPECT_EQ(e.index(), c.index);
    EXPECT_EQ(e.array().name(), c.array);
    EXPECT_EQ(e.at(5).name(), c.at_5);
    EXPECT_EQ(e[5].name(), c.at_5);
}

// Only a plain decimal with no leading zero or sign counts, so "b[03]", "x[01]" and "b[-1]" give
// no index. Even then array() still strips the brackets and at(5) still replaces them. For
// "b[1][2]" only the last bracket is read, so the array is "b[1]".
INSTANTIATE_TEST_SUITE_P(names, entry_index_test,
                         testing::Values(index_case{"b[3]", true, 3, "b", "b[5]"},
                                         index_case{"b[0]", true, 0, "b", "b[5]"},
                                         index_case{"b[03]", false, no_index, "b", "b[5]"},
                                         index_case{"b", false, no_index, "b", "b[5]"},
                                         index_case{"b[1][2]", true, 2, "b[1]", "b[1][5]"},
                                         index_case{"[7]", true, 7, "", "[5]"},
                                         index_case{"x[01]", false, no_index, "x", "x[5]"},
                                         index_case{"b[-1]", false, no_index, "b", "b[5]"}));

class path_index_test : public testing::TestWithParam<index_case> {};

TEST_P(path_index_test, of_the_last_component)
{
    auto const& c = GetParam();
    path const p(c.text);
    EXPECT_EQ(p.is_array(), c.is_array);
    EXPECT_EQ(p.index(), c.index);
    EXPECT_EQ(p.array().string(), c.array);
    EXPECT_EQ(p.at(5).string(), c.at_5);
    EXPECT_EQ(p[5].string(), c.at_5);
}

// In "a.b[3].c" only "c" is read, so there is no index and at(5) appends "[5]" to the whole text.
INSTANTIATE_TEST_SUITE_P(texts, path_index_test,
                         testing::Values(index_case{"a.b[3]", true, 3, "a.b", "a.b[5]"},
                                         index_case{"a.b[3].c", false, no_index, "a.b[3].c", "a.b[3].c[5]"},
                                         index_case{"b[3]", true, 3, "b", "b[5]"},
                                         index_case{"x.y.z[12]", true, 12, "x.y.z", "x.y.z[5]"}));

TEST(introspection, construction_with_an_index)
{
    EXPECT_EQ(entry("a.b", 4).name(), "b[4]");
    EXPECT_EQ(entry(std::string("a.b"), 4).name(), "b[4]");
    EXPECT_EQ(path("a.b", 4).string(), "a.b[4]");
    EXPECT_EQ(path(std::string("a.b"), 4).string(), "a.b[4]");
    EXPECT_EQ(entry::invalid_index(), UINT64_MAX);
    EXPECT_EQ(path::invalid_index(), UINT64_MAX);
}

TEST(introspection, index_beyond_32_bits_throws_out_of_range)
{
    // 2147483647 is accepted and one more throws, so the limit is the largest signed 32-bit value,
    // not the 64-bit range that index() returns.
    EXPECT_THROW(entry("x[2147483648]").index(), std::out_of_range);
    EXPECT_EQ(entry("x[2147483647]").index(), 2147483647u);
}

TEST(introspection, paths_split_and_join_at_dots)
{
    path p("a.b");
    p /= entry("c[1]");
    EXPECT_EQ(p.string(), "a.b.c[1]");
    p /= std::string("d");
    EXPECT_EQ(p.string(), "a.b.c[1].d");
    EXPECT_EQ(p.parent().string(), "a.b.c[1]");
    EXPECT_EQ(p.basename().name(), "d");
    EXPECT_EQ(std::string("a") / entry("b"), "a.b");
    // The parent of ".x" is ".", not empty text.
    EXPECT_EQ(path(".x").parent().string(), ".");
}

}  // namespace
