#pragma once
#include <string>
#include <vector>

namespace google::protobuf {
class Message;
}

// Runs protoc, the third-party judge of our wire bytes, with the schema
// include paths of the build.
namespace protoc_runner {

struct result {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// protoc with the build's -I arguments, the given arguments and input on its
// standard input.
result run(std::vector<std::string> const& args, std::string const& input = {});

// protoc --decode of bytes as message (a full name) of schema. The text comes
// back on one line, as a single-line text-format printer writes it.
result decode(std::string const& schema, std::string const& message, std::string const& bytes);

// A message as protoc --decode prints it, on one line.
std::string text_of(google::protobuf::Message const& message);

// Multi-line text format on one line: every line trimmed, joined by a space.
std::string one_line(std::string const& text);

}  // namespace protoc_runner
