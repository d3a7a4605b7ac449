#pragma once
#include <string>
#include <vector>

// Where the tests find the source tree, the build tree and protoc.
namespace test_paths {
std::string source_dir();
std::string binary_dir();
std::string protoc();
// protoc's -I arguments for the schemas, as the build passes them.
std::vector<std::string> schema_include_args();
}  // namespace test_paths
