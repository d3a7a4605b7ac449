#pragma once
#include <string>

// Copies between narrow and wide texts. Each overload appends the source to
// the destination and returns the destination.
namespace kelvo::text {

// No character-set conversion: each wide character keeps its low 8 bits.
std::string& translate(std::wstring const& source, std::string& destination);
std::string& translate(std::string const& source, std::string& destination);
std::wstring& translate(std::wstring const& source, std::wstring& destination);

}  // namespace kelvo::text
