/*
 * Appends source text to a destination and narrows each wide character by keeping its low byte.
 */
#include "kelvo/text.hpp"

namespace kelvo::text {

std::string& translate(std::wstring const& source, std::string& destination)
{
    // Reserves room for the appended characters so the loop does not reallocate. For example, wide
    // 0xE9 becomes byte 0xE9, while 0x20AC keeps only 0xAC.
    destination.reserve(destination.size() + source.size());
    for (wchar_t const c : source)
        destination.push_back(static_cast<char>(static_cast<unsigned char>(c & 0xFF)));
    return destination;
}

std::string& translate(std::string const& source, std::string& destination)
{
    return destination.append(source);
}

std::wstring& translate(std::wstring const& source, std::wstring& destination)
{
    return destination.append(source);
}

}  // namespace kelvo::text
