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
// and the screen follows the dot after that number.
XScreenNumber::XScreenNumber(const std::string& displayName)
{
    const std::string::size_type colon = displayName.rfind(':');
    if (colon == std::string::npos)
        return;
    std::string::size_type end = colon + 1;
    while (end < displayName.size() && isDigit(displayName[end]))
        ++end;
    if (end == colon + 1 || end == displayName.size() || displayName[end] != '.')
        return;
    _written = displayName.substr(end + 1);
    _readAsWritten = fitsAnInt(_written);
}

// strtoul's reading: white space, a sign, then digits to the end (a minus
// negates the number read); the int takes its low bits. Only a number from
// 0 to INT_MAX comes out as written. Text that is not such a number is left
// to libxcb, which refuses the name.
bool XScreenNumber::fitsAnInt(const std::string& screen)
{
    std::string::size_type at = 0;
    while (at < screen.size() && isSpace(screen[at]))
        ++at;
    const bool negative = at < screen.size() && screen[at] == '-';
    if (at < screen.size() && (screen[at] == '-' || screen[at] == '+'))
        ++at;
    const std::string::size_type digits = at;
    while (at < screen.size() && isDigit(screen[at]))
        ++at;
    if (at == digits || at != screen.size())
        return true;
    unsigned long long value = 0;
    for (at = digits; at < screen.size(); ++at) {
        value = value * 10 + static_cast<unsigned long long>(screen[at] - '0');
        if (value > INT_MAX)
            return false;
    }
    return !negative || value == 0;
}
