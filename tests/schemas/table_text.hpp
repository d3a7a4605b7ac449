#pragma once
#include <string>
#include <utility>
#include <vector>

// Reading the hand-written tables of the schema tests (manifests and wire
// vectors).
namespace table_text {

// Tells, character by character, whether a character belongs to double-quoted
// text (the quotes included; a backslash escapes the next character).
class quote_tracker {
public:
    bool inside(char c);

private:
    bool quoted_ = false;
    bool escaped_ = false;
};

std::string trimmed(std::string const& text);

// The logical lines of a text with the number of their first line, trimmed:
// a line ending in "\" continues on the next.
std::vector<std::pair<int, std::string>> logical_lines(std::string const& text);

}  // namespace table_text
