#pragma once
#include <string>
#include <vector>

namespace google::protobuf {
class DescriptorPool;
}

// Where the schema tests find their data: the schemas, the manifest and
// vector tables beside the tests, and the record fixtures made at build time.
namespace schema_files {

std::string schema_dir();
std::string manifest_dir();
std::string vectors_dir();
std::string fixture_text_dir();
std::string fixture_build_dir();
std::string clash_dir();

// protoc's -I arguments, as the build passes them.
std::vector<std::string> include_args();
// The schema paths that the build compiles, in the order it lists them.
std::vector<std::string> compiled_schemas();

// Every file under root whose name ends in suffix, as paths relative to root,
// sorted.
std::vector<std::string> find(std::string const& root, std::string const& suffix);

// The schema path that a data file stands for: "mobile/x.proto.manifest" ->
// "mobile/x.proto".
std::string schema_of(std::string const& data_path, std::string const& suffix);

std::string read(std::string const& path);

// The generated descriptor pool, with libkelvo2.0 (which holds every
// generated schema) surely loaded.
google::protobuf::DescriptorPool const& generated_pool();

}  // namespace schema_files
