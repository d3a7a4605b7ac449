#include "support/test_paths.hpp"

namespace test_paths {
std::string source_dir() { return CORVANE_SOURCE_DIR; }
std::string binary_dir() { return CORVANE_BINARY_DIR; }
std::string protoc() { return CORVANE_PROTOC; }
}  // namespace test_paths
