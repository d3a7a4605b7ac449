/*
 * Checks that each hand-written manifest, once canonicalised, equals the manifest rendered from
 * the generated descriptor pool, and that every schema of this project in that pool has one.
 * Manifests are found under manifest_dir by their ".manifest" suffix, and each is mapped to its
 * schema name by stripping that suffix. That name is then looked up with FindFileByName. The last
 * test checks the comparison itself: changes of layout must vanish under canonical, while
 * omissions and altered labels must survive it.
 */
#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor_database.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "manifest.hpp"
#include "schema_files.hpp"

namespace pb = google::protobuf;

namespace {

// Splits on '\n' only, and a trailing newline yields no empty last line, so the diff below
// compares whole lines.
std::vector<std::string> lines_of(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

// Only the lines that differ, with a little context: a whole manifest is
// too long to read twice.
std::string difference(std::string const& manifest, std::string const& pool)
{
    // The context argument 2 keeps two unchanged lines around each differing run.
    return "--- manifest\n+++ generated pool\n" +
           testing::internal::edit_distance::CreateUnifiedDiff(lines_of(manifest), lines_of(pool), 2);
}

char const suffix[] = ".manifest";

// rfind with position 0 is a prefix test, so "google/protobuf/descriptor.proto" and "nanopb.proto"
// are excluded and "types.proto" is kept.
bool is_ours(std::string const& file)
{
    return file.rfind("google/protobuf/", 0) != 0 && file != "nanopb.proto";
}

// Throws instead of using ASSERT_NE, because gtest's fatal assertions need a function that returns
// void.
pb::FileDescriptor const& generated_file(std::string const& name)
{
    auto const* file = schema_files::generated_pool().FindFileByName(name);
    if (!file)
        throw std::runtime_error(name + " is not in the generated pool");
    return *file;
}

}  // namespace

TEST(schema_manifest, every_manifest_matches_the_generated_pool)
{
    auto const manifests = schema_files::find(schema_files::manifest_dir(), suffix);
    // Without this check, an empty or missing directory would let the loop below pass with nothing
    // checked.
    ASSERT_FALSE(manifests.empty());
    for (auto const& path : manifests) {
        SCOPED_TRACE(path);
        std::string const schema = schema_files::schema_of(path, suffix);
        auto const* file = schema_files::generated_pool().FindFileByName(schema);
        // A fatal assertion inside the loop ends the whole test at the first unknown schema.
        ASSERT_NE(file, nullptr) << schema << " is not in the generated pool";
        std::string const manifest = schema_files::read(schema_files::manifest_dir() + "/" + path);
        std::string const expected = manifest::canonical(manifest);
        std::string const actual = manifest::render(*file);
        // EXPECT_TRUE on == prints only the diff, where EXPECT_EQ would print both full texts.
        EXPECT_TRUE(expected == actual) << difference(expected, actual);
    }
}

TEST(schema_manifest, every_schema_has_a_manifest)
{
    std::vector<std::string> in_pool;
    // The check runs both ways: every schema the build compiles must be linked in, and every
    // linked schema of this project must have a manifest.
    ASSERT_TRUE(pb::DescriptorPool::internal_generated_database()->FindAllFileNames(&in_pool));
    for (auto const& schema : schema_files::compiled_schemas())
        EXPECT_NE(std::find(in_pool.begin(), in_pool.end(), schema), in_pool.end())
            << schema << " is compiled but not in the generated pool";
    for (auto const& schema : in_pool) {
        if (is_ours(schema)) {
            EXPECT_TRUE(std::filesystem::exists(schema_files::manifest_dir() + "/" + schema + suffix))
                << schema << " has no manifest";
        }
    }
}

// The checker itself: what a manifest may and may not leave out or reorder.
TEST(schema_manifest, the_comparison_catches_omissions_but_not_layout)
{
    auto const& file = generated_file("types.proto");
    std::string const rendered = manifest::render(file);

    // The leading comment and blank line must both be dropped by canonical.
    std::string relaid = "# comment\n\n" + rendered;
    // Spacing and the order of a field's options are free.
    auto const row = relaid.find("4 optional uint32 millis");
    ASSERT_NE(row, std::string::npos);
    auto const end = relaid.find('\n', row);
    // Replaces the row up to its newline, widening the spacing and moving the default before the
    // option.
    relaid.replace(row, end - row, "4   optional uint32 millis  (type) = MILLIS default=0   # options in any order");
    // Comparing with rendered itself means render already emits the canonical form.
    EXPECT_EQ(manifest::canonical(relaid), rendered);

    // Enums may stand before or after messages.
    std::string const enum_last = manifest::canonical(
        "message PbRangeOptions\n 1 optional int32 min_value\n 2 optional int32 max_value\n"
        "enum PbUnitSystem\n METRIC = 1\n IMPERIAL = 2\n");
    std::string const enum_first = manifest::canonical(
        "enum PbUnitSystem\n METRIC = 1\n IMPERIAL = 2\n"
        "message PbRangeOptions\n 1 optional int32 min_value\n 2 optional int32 max_value\n");
    EXPECT_EQ(enum_last, enum_first);

    struct change {
        char const* what;
        std::string from, to;
    };
    // Each "from" text must occur verbatim in the rendered manifest, and the assertion on the find
    // result ensures that no case passes just by not matching.
    for (auto const& c : std::vector<change>{
             {"a missing field", "  2 optional int32 max_value\n", ""},
             {"a missing enum value", "  IMPERIAL=2\n", ""},
             {"a missing option", " (type)=MILLIS", ""},
             {"a missing message", "\nmessage PbVolume\n  1 required uint32 volume (type)=PERCENT\n", "\n"},
             {"a missing import", "import google/protobuf/descriptor.proto\n", ""},
             {"another label", "1 required uint32 year", "1 optional uint32 year"},
         }) {
        SCOPED_TRACE(c.what);
        auto const at = rendered.find(c.from);
        ASSERT_NE(at, std::string::npos);
        std::string changed = rendered;
        changed.replace(at, c.from.size(), c.to);
        EXPECT_NE(manifest::canonical(changed), rendered);
    }
}
