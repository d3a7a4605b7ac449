#pragma once
#include <string>

namespace google::protobuf {
class FileDescriptor;
}

// The manifest of a schema file: its package, imports, messages, fields,
// enums and extensions as plain text (see README.md for the format).
namespace manifest {

// The canonical manifest of a file as the descriptor pool holds it.
std::string render(google::protobuf::FileDescriptor const& file);

// The canonical form of a hand-written manifest: comments and blank lines
// dropped, spacing and the order of a field's options made uniform, and the
// blocks grouped by kind and scope (the pool keeps the order of messages among
// messages and of enums among enums, not how the two interleave).
std::string canonical(std::string const& text);

}  // namespace manifest
