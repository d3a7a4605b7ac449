/*
 * Returns the paths that the build compiles in as macros. schema_include_args() splits its list at
 * each '|' and drops empty pieces, so "a||b|" gives two arguments.
 */
#include "support/test_paths.hpp"

#include <sstream>

namespace test_paths {
std::string source_dir() { return CORVANE_SOURCE_DIR; }
std::string binary_dir() { return CORVANE_BINARY_DIR; }
std::string protoc() { return CORVANE_PROTOC; }

std::vector<std::string> schema_include_args()
{
    std::vector<std::string> args;
    std::stringstream list(CORVANE_SCHEMA_INCLUDES);
    std::string arg;
    while (std::getline(list, arg, '|'))
        if (!arg.empty())
            args.push_back(arg);
    return args;
}
}  // namespace test_paths
