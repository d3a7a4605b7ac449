#pragma once
#include <string>

// Where the tests find the source tree, the build tree and protoc.
namespace test_paths {
std::string source_dir();
std::string binary_dir();
std::string protoc();
}  // namespace test_paths
