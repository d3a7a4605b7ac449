/*
 * Turns the build's macro strings into folder paths and lists, and offers directory search and
 * whole-file reads for the tests. include_args and compiled_schemas split '|'-joined macro
 * strings. find walks a folder tree, and generated_pool reaches the pool through a generated
 * message type.
 */
#include "schema_files.hpp"

#include <google/protobuf/descriptor.h>

#include "structures.pb.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace schema_files {
namespace {

std::vector<std::string> split(std::string const& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    // Empty parts are dropped, so "a||b|" gives {"a", "b"}.
    while (std::getline(stream, part, separator))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

}  // namespace

std::string schema_dir() { return CORVANE_SCHEMA_DIR; }
// Adjacent string literals join at compile time, so the macro must expand to a string literal.
std::string manifest_dir() { return CORVANE_SCHEMA_TEST_DIR "/manifest"; }
std::string vectors_dir() { return CORVANE_SCHEMA_TEST_DIR "/vectors"; }
std::string fixture_text_dir() { return CORVANE_SCHEMA_TEST_DIR "/fixtures"; }
std::string fixture_build_dir() { return CORVANE_SCHEMA_FIXTURE_DIR; }
std::string clash_dir() { return CORVANE_SCHEMA_TEST_DIR "/clash"; }

std::vector<std::string> include_args() { return split(CORVANE_SCHEMA_INCLUDES, '|'); }
std::vector<std::string> compiled_schemas() { return split(CORVANE_SCHEMA_LIST, '|'); }

std::vector<std::string> find(std::string const& root, std::string const& suffix)
{
    std::vector<std::string> found;
    // A missing root gives an empty list instead of an exception from the iterator.
    if (!fs::is_directory(root))
        return found;
    for (auto const& entry : fs::recursive_directory_iterator(root)) {
        std::string const name = entry.path().filename().string();
        // The strict > excludes a file named only ".manifest"; matching uses the file name, but
        // the result keeps the relative path with '/' separators.
        if (entry.is_regular_file() && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            found.push_back(fs::relative(entry.path(), root).generic_string());
    }
    // Sorting makes the order independent of how the file system lists entries.
    std::sort(found.begin(), found.end());
    return found;
}

std::string schema_of(std::string const& data_path, std::string const& suffix)
{
    return data_path.substr(0, data_path.size() - suffix.size());
}

std::string read(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    // The binary mode together with rdbuf copies the file byte for byte, without newline
    // translation.
    out << in.rdbuf();
    return out.str();
}

google::protobuf::DescriptorPool const& generated_pool()
{
    // A reference into libkelvo2.0 keeps the linker from dropping it.
    return *PbVersion::descriptor()->file()->pool();
}

}  // namespace schema_files
