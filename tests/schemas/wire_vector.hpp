#pragma once
#include <optional>
#include <string>
#include <vector>

// One row of a wire-vector table (see README.md for the format).
struct wire_vector {
    enum class outcome { ok, missing, malformed };

    std::string where;    // "file:line", for failure messages
    std::string message;  // full name of the message type
    std::string input;    // the bytes to parse
    outcome result = outcome::ok;
    std::string missing;                 // the missing required fields, for outcome::missing
    std::optional<std::string> output;   // the bytes written back
    std::optional<std::string> content;  // the parsed message as one line of text format

    // Reads every row of a table; a malformed row throws std::runtime_error
    // naming its line.
    static std::vector<wire_vector> read(std::string const& path, std::string const& label);
    static std::vector<wire_vector> parse(std::string const& text, std::string const& label);
};

// Bytes from hexadecimal pairs and double-quoted text ("-" for none).
std::string bytes_from(std::string const& spec);
// Bytes as upper-case hexadecimal pairs separated by spaces.
std::string hex_of(std::string const& bytes);
