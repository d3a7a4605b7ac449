/*
 * Splits hand-written table text into trimmed logical lines; each logical line keeps the number of
 * its first physical line, and a line ending in a backslash is joined to the next. quote_tracker
 * is fed one character at a time by callers that must not split inside double-quoted text.
 */
#include "table_text.hpp"

#include <sstream>

namespace table_text {

// Returns true for the opening quote, for every character inside, and for the closing quote. For
// "a\"b", the escaped quote does not close the text, so all six characters count as inside.
bool quote_tracker::inside(char c)
{
    if (quoted_) {
        if (escaped_)
            escaped_ = false;
        else if (c == '\\')
            escaped_ = true;
        else if (c == '"')
            quoted_ = false;
        return true;
    }
    quoted_ = c == '"';
    return quoted_;
}

std::string trimmed(std::string const& text)
{
    auto const first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    // For "  ab \t", first is 2 and last is 3, which leaves "ab".
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::pair<int, std::string>> logical_lines(std::string const& text)
{
    std::vector<std::pair<int, std::string>> lines;
    std::istringstream stream(text);
    std::string line;
    bool continued = false;
    for (int number = 1; std::getline(stream, line); ++number) {
        std::string const body = trimmed(line);
        bool const continues = !body.empty() && body.back() == '\\';
        std::string const part = continues ? trimmed(body.substr(0, body.size() - 1)) : body;
        // A continuation is appended after one space and keeps the first line's number. For
        // example, "08 01 \" followed by "10 02" becomes "08 01 10 02".
        if (continued)
            lines.back().second += " " + part;
        else
            lines.emplace_back(number, part);
        continued = continues;
    }
    return lines;
}

}  // namespace table_text
