/*
 * Normalises device paths as text. pieces_of splits the text at each "/" and drops empty pieces,
 * and normalized rebuilds the text from those pieces. The four normalize overloads apply this
 * either in place or to a copy, for a path or a string; an empty text stays empty.
 */
#include "kelvo/path.hpp"

#include <vector>

namespace kelvo {

namespace {

std::vector<std::string> pieces_of(std::string const& text)
{
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    // Using <= lets the last piece be taken when no "/" follows it: for "a/b", the second pass
    // starts at 2, finds no "/", and takes "b" up to size 3.
    while (start <= text.size()) {
        auto end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Empty pieces are dropped, and "." pieces too unless one leads the text;
// a relative text without a leading "." becomes absolute.
std::string normalized(std::string const& text)
{
    if (text.empty())
        return text;
    auto const pieces = pieces_of(text);
    // A text made only of slashes, such as "//", has no pieces and becomes "/".
    std::string result = pieces.empty() ? "/" : "";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // "./a//b" gives "./a/b", while "a/./b" gives "/a/b"; "x/.." gives "/x/..", because ".."
        // is kept as an ordinary piece.
        if (pieces[i] != ".")
            result += "/" + pieces[i];
        else if (i == 0)
            result += ".";
    }
    return result;
}

}  // namespace

path::path(char const* text) : base(text) {}
path::path(std::string text) : base(std::move(text)) {}
path::path(base const& other) : base(other) {}
path::~path() = default;

path& path::operator=(base const& other)
{
    base::operator=(other);
    return *this;
}

path& path::normalize(path& p)
{
    p = base(normalized(p.string()));
    return p;
}

std::string& path::normalize(std::string& text)
{
    text = normalized(text);
    return text;
}

path::base path::normalize(base const& p)
{
    return base(normalized(p.string()));
}

std::string path::normalize(std::string const& text)
{
    return normalized(text);
}

}  // namespace kelvo
