/*
 * Parses wire-vector tables. The text is split into numbered logical lines, and each line into
 * columns at "|" outside quotes. Each non-empty line becomes a wire_vector whose where field is
 * "label:number". row_from checks the column count against the result word and fills the input and
 * output through bytes_from; hex_of renders bytes back for comparison. Each format error found
 * throws std::runtime_error.
 */
#include "wire_vector.hpp"

#include <cctype>
#include <sstream>
#include <stdexcept>

#include "schema_files.hpp"
#include "table_text.hpp"

using table_text::logical_lines;
using table_text::trimmed;

namespace {

// The columns of a row, split at "|" outside quoted text; a "#" outside
// quoted text starts a comment.
std::vector<std::string> columns_of(std::string const& line)
{
    // Starts with one column so that text before the first "|" has a place to go; an empty line
    // gives a single empty column.
    std::vector<std::string> columns(1);
    table_text::quote_tracker quotes;
    for (char c : line) {
        // Quoted characters, quotes included, are kept as they are, so a "#" or "|" inside quotes
        // stays data and bytes_from can read the quoted text later.
        if (quotes.inside(c))
            columns.back() += c;
        else if (c == '#')
            break;
        else if (c == '|')
            columns.emplace_back();
        else
            columns.back() += c;
    }
    for (auto& column : columns)
        column = trimmed(column);
    return columns;
}

wire_vector row_from(std::vector<std::string> const& columns, std::string const& where)
{
    if (columns.size() < 3 || columns.size() > 5)
        throw std::runtime_error(where + ": expected 3 to 5 columns separated by |");
    wire_vector row;
    row.where = where;
    row.message = columns[0];
    row.input = bytes_from(columns[1]);
    std::string const& result = columns[2];
    if (result == "ok")
        row.result = wire_vector::outcome::ok;
    else if (result == "malformed")
        row.result = wire_vector::outcome::malformed;
    else if (result.rfind("missing ", 0) == 0) {
        row.result = wire_vector::outcome::missing;
        row.missing = trimmed(result.substr(8));
    } else
        throw std::runtime_error(where + ": result must be ok, missing <fields> or malformed");

    // Only ok and missing rows produce a message that is written back, so those rows need the
    // fourth column and malformed rows must not have it.
    bool const written = row.result != wire_vector::outcome::malformed;
    if (written && columns.size() < 4)
        throw std::runtime_error(where + ": the bytes written back are missing");
    if (!written && columns.size() > 3)
        throw std::runtime_error(where + ": a malformed input has nothing written back");
    if (written)
        row.output = columns[3] == "same" ? row.input : bytes_from(columns[3]);
    if (columns.size() == 5)
        row.content = columns[4] == "-" ? std::string() : columns[4];
    return row;
}

int hex_digit(char c, std::string const& spec)
{
    // The cast to unsigned char keeps isdigit defined for bytes above 127.
    if (std::isdigit(static_cast<unsigned char>(c)))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw std::runtime_error("not a hexadecimal digit in \"" + spec + "\"");
}

}  // namespace

std::vector<wire_vector> wire_vector::read(std::string const& path, std::string const& label)
{
    return parse(schema_files::read(path), label);
}

std::vector<wire_vector> wire_vector::parse(std::string const& text, std::string const& label)
{
    std::vector<wire_vector> rows;
    for (auto const& [number, line] : logical_lines(text)) {
        auto const columns = columns_of(line);
        // A line that is blank or only a comment yields one empty column and is skipped, but its
        // line number is still used up.
        if (columns.size() == 1 && columns[0].empty())
            continue;
        rows.push_back(row_from(columns, label + ":" + std::to_string(number)));
    }
    return rows;
}

std::string bytes_from(std::string const& spec)
{
    std::string bytes;
    if (spec == "-")
        return bytes;
    for (std::size_t i = 0; i < spec.size();) {
        char const c = spec[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '"') {
            // Copies characters up to the closing quote; a backslash takes the next character
            // literally.
            for (++i; i < spec.size() && spec[i] != '"'; ++i)
                bytes += spec[i] == '\\' && i + 1 < spec.size() ? spec[++i] : spec[i];
            // If the loop reached the end without a closing quote, this throws; otherwise i++
            // steps past the quote.
            if (i++ >= spec.size())
                throw std::runtime_error("unterminated text in \"" + spec + "\"");
        } else {
            // Any other character starts a hex pair, so a lone trailing digit, as in "0", throws.
            if (i + 1 >= spec.size())
                throw std::runtime_error("odd number of hexadecimal digits in \"" + spec + "\"");
            // For "0B", this gives 0 * 16 + 11 = 0x0B.
            bytes += static_cast<char>(hex_digit(c, spec) * 16 + hex_digit(spec[i + 1], spec));
            i += 2;
        }
    }
    return bytes;
}

std::string hex_of(std::string const& bytes)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : bytes) {
        // A space goes only between pairs, so "\x08\xff" becomes "08 FF" and empty bytes give an
        // empty string.
        if (!hex.empty())
            hex += ' ';
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}
