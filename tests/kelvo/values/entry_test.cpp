/*
 * Checks kelvo::entry and the kelvo::entries set: entries are keyed and ordered by name alone,
 * compared as unsigned bytes, so a second entry of the same name is refused and lookup needs only
 * a name. Entry names are cut to the text after the last slash, whichever constructor takes them,
 * and the constructors fill type, size and the created, touched and modified times, leaving what
 * they are not given at zero.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "kelvo/entry.hpp"

namespace {

// Collects names in the set's iteration order.
std::vector<std::string> names_of(kelvo::entries const& set)
{
    std::vector<std::string> names;
    for (auto const& e : set)
        names.push_back(e.name());
    return names;
}

TEST(entries, are_ordered_by_name_as_unsigned_bytes)
{
    kelvo::entries set;
    // Uppercase sorts before lowercase and a prefix before its longer names; the name starting
    // with byte 0xC3 sorts last because that byte, compared as unsigned, exceeds every ASCII
    // letter.
    for (char const* name : {"b", "a", "B", "a0", "\xC3\xA9", "A"})
        set.insert(kelvo::entry(kelvo::entry::file, name, 1));
    EXPECT_EQ(names_of(set), (std::vector<std::string>{"A", "B", "a", "a0", "b", "\xC3\xA9"}));
}

TEST(entries, keep_the_first_entry_of_a_name)
{
    kelvo::entries set{kelvo::entry(kelvo::entry::directory, "a")};
    // The set compares names only, so a file named like the existing folder is refused and the
    // folder keeps its type and zero size.
    bool const inserted = set.insert(kelvo::entry(kelvo::entry::file, "a", 99)).second;
    EXPECT_FALSE(inserted);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_TRUE(set.begin()->is_directory());
    EXPECT_EQ(set.begin()->size(), 0u);
}

TEST(entries, find_by_name_alone)
{
    kelvo::entries set{kelvo::entry(kelvo::entry::file, "DEVICE.BPB", 42, 1, 2, 3),
                       kelvo::entry(kelvo::entry::directory, "U")};
    // A bare-name entry finds the full one, and the match is case-sensitive.
    auto const found = set.find(kelvo::entry("DEVICE.BPB"));
    ASSERT_NE(found, set.end());
    EXPECT_EQ(found->size(), 42u);
    EXPECT_EQ(set.find(kelvo::entry("device.bpb")), set.end());
}

struct name_case {
    std::string text;
    std::string name;
};

// Lets gtest print each parameter as its quoted text.
std::ostream& operator<<(std::ostream& out, name_case const& c)
{
    return out << '"' << c.text << '"';
}

class entry_name_test : public testing::TestWithParam<name_case> {};

TEST_P(entry_name_test, is_the_text_after_the_last_separator)
{
    auto const& c = GetParam();
    EXPECT_EQ(kelvo::entry(c.text).name(), c.name);
    EXPECT_EQ(kelvo::entry(c.text.c_str()).name(), c.name);
    EXPECT_EQ(kelvo::entry(kelvo::entry::file, c.text, 5).name(), c.name);
}

// A trailing slash leaves an empty name, and a text without a slash is its own name.
INSTANTIATE_TEST_SUITE_P(texts, entry_name_test,
                         testing::Values(name_case{"/U/0/USERID.BPB", "USERID.BPB"}, name_case{"/U/0/", ""},
                                         name_case{"DEVICE.BPB", "DEVICE.BPB"}, name_case{"", ""}));

TEST(entry, name_given_as_entry_is_copied_unchanged)
{
    kelvo::entry const original(kelvo::entry::file, "x");
    // An entry passed in place of a name keeps that name as is.
    EXPECT_EQ(kelvo::entry(kelvo::entry::file, original).name(), "x");
}

TEST(entry, constructors_fill_the_fields_they_receive)
{
    using kelvo::entry;
    struct expected {
        entry value;
        entry::type_t type;
        std::uint64_t size;
        std::int64_t created, touched, modified;
    };
    // With one time argument the value goes to modified, not created; with three they fill
    // created, touched and modified in order.
    std::vector<expected> const cases{
        {entry(), entry::none, 0, 0, 0, 0},
        {entry("n"), entry::none, 0, 0, 0, 0},
        {entry(entry::directory, "n"), entry::directory, 0, 0, 0, 0},
        {entry(entry::file, "n", 7), entry::file, 7, 0, 0, 0},
        {entry(entry::file, "n", 7, -5), entry::file, 7, 0, 0, -5},
        {entry(entry::file, "n", 7, 1, 2, 3), entry::file, 7, 1, 2, 3},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size << " modified " << c.modified);
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(c.value.size(), c.size);
        EXPECT_EQ(c.value.created(), c.created);
        EXPECT_EQ(c.value.touched(), c.touched);
        EXPECT_EQ(c.value.modified(), c.modified);
    }
}

TEST(entry, type_queries)
{
    using kelvo::entry;
    EXPECT_FALSE(entry("n").has_type());
    EXPECT_TRUE(entry(entry::file, "n").is_file());
    EXPECT_FALSE(entry(entry::file, "n").is_directory());
    EXPECT_TRUE(entry(entry::directory, "n").is_directory());
    // An out-of-range type still counts as having a type but is neither file nor directory.
    entry const unknown(static_cast<entry::type_t>(7), "n");
    EXPECT_TRUE(unknown.has_type());
    EXPECT_FALSE(unknown.is_file());
    EXPECT_FALSE(unknown.is_directory());
}

TEST(entry, assigned_from_a_bare_name_loses_type_size_and_times)
{
    kelvo::entry e(kelvo::entry::file, "old", 10, 1, 2, 3);
    // base keeps only the path's last part, and assigning it resets type, size and times to zero.
    e = kelvo::entry::base("/a/new");
    EXPECT_EQ(e.name(), "new");
    EXPECT_FALSE(e.has_type());
    EXPECT_EQ(e.size(), 0u);
    EXPECT_EQ(e.created(), 0);
    EXPECT_EQ(e.touched(), 0);
    EXPECT_EQ(e.modified(), 0);
}

TEST(entry, copies_keep_every_field)
{
    kelvo::entry const original(kelvo::entry::file, "f", 10, 1, 2, 3);
    kelvo::entry copy;
    copy = original;
    // Self-assignment through a reference must keep every field.
    kelvo::entry& self = copy;
    copy = self;
    EXPECT_EQ(copy.name(), "f");
    EXPECT_TRUE(copy.is_file());
    EXPECT_EQ(copy.size(), 10u);
    EXPECT_EQ(copy.created(), 1);
    EXPECT_EQ(copy.touched(), 2);
    EXPECT_EQ(copy.modified(), 3);
}

}  // namespace
