#include "XScreenNumber.h"

#include <climits>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The white space that strtoul passes over (the C locale's).
bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

// As libxcb splits the name: the display's number follows the last colon,
// and the screen follows the dot after that number. libxcb reads that
// number with strtoul too, so white space and a sign may come before its
// digits (": 0.1" and ":+0.1" name screen 1 of display 0).
XScreenNumber::XScreenNumber(const std::string& displayName)
{
    const std::string::size_type colon = displayName.rfind(':');
    if (colon == std::string::npos)
        return;
    const std::string::size_type end = endOfNumber(displayName, colon + 1);
    if (end == std::string::npos || end == displayName.size() || displayName[end] != '.')
        return;
    _written = displayName.substr(end + 1);
    _readAsWritten = fitsAnInt(_written);
}

// Where strtoul stops reading a number that starts at `from`: past white
// space, a sign and the digits; npos where no digit follows (strtoul reads
// nothing then).
std::string::size_type XScreenNumber::endOfNumber(const std::string& text, std::string::size_type from)
{
    std::string::size_type at = from;
    while (at < text.size() && isSpace(text[at]))
        ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    const std::string::size_type digits = at;
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at == digits ? std::string::npos : at;
}

// strtoul's reading: white space, a sign, then digits to the end (a minus
// negates the number read); the int takes its low bits. Only a number from
// 0 to INT_MAX comes out as written. Text that is not such a number is left
// to libxcb, which refuses the name.
bool XScreenNumber::fitsAnInt(const std::string& screen)
{
    if (endOfNumber(screen, 0) != screen.size())
        return true;
    std::string::size_type at = 0;
    while (!isDigit(screen[at]))
        ++at;
    const bool negative = at > 0 && screen[at - 1] == '-';
    unsigned long long value = 0;
    for (; at < screen.size(); ++at) {
        value = value * 10 + static_cast<unsigned long long>(screen[at] - '0');
        if (value > INT_MAX)
            return false;
    }
    return !negative || value == 0;
}
