#include <gtest/gtest.h>

#include "protoc_runner.hpp"
#include "schema_files.hpp"

namespace {

// protoc as the build runs it: every schema in one run, plus extra files.
protoc_runner::result compile_with(std::vector<std::string> const& extra)
{
    std::vector<std::string> args{"-I" + schema_files::clash_dir(),
                                  "--descriptor_set_out=/dev/null"};
    for (auto const& schema : schema_files::compiled_schemas())
        args.push_back(schema);
    args.insert(args.end(), extra.begin(), extra.end());
    return protoc_runner::run(args);
}

}  // namespace

TEST(schema_build, one_run_compiles_every_schema)
{
    auto const compiled = compile_with({});
    EXPECT_EQ(compiled.exit_code, 0) << compiled.err;
}

// Enum value names share their package's scope; the one protoc run sees
// every file at once, so a clash between two files fails the build.
TEST(schema_build, clashing_enum_values_in_one_package_fail)
{
    struct clash {
        std::vector<std::string> files;
        std::string error;
    };
    for (auto const& c : std::vector<clash>{
             {{"global_clash.proto"}, "\"METRIC\" is already defined"},
             {{"data_clash_a.proto", "data_clash_b.proto"}, "\"data.CLASHING_VALUE\" is already defined"},
         }) {
        SCOPED_TRACE(c.files[0]);
        auto const compiled = compile_with(c.files);
        EXPECT_NE(compiled.exit_code, 0);
        EXPECT_NE(compiled.err.find(c.error), std::string::npos) << compiled.err;
    }
}
