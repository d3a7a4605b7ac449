/*
 * Parses a kftp greeting line: a full match of the pattern, compiled once, yields the hexadecimal
 * device id and the server version, and a zero id or an unparsable version yields nothing.
 */
#include "kelvo/dorvik/kftp_greeting.hpp"

#include <cstdlib>

namespace kelvo {
namespace dorvik {

std::regex const& greeting_pattern()
{
    static std::regex const pattern(R"(^Kelvo FTP server version ([0-9.]+(-.+)?) at ([0-9a-fA-F]{8})\.$)",
                                    std::regex::ECMAScript);
    return pattern;
}

std::optional<kftp_greeting> parse_greeting(std::string const& line)
{
    std::smatch parts;
    if (!std::regex_match(line, parts, greeting_pattern()))
        return std::nullopt;
    kftp_greeting greeting;
    // Group 3 is always eight hex digits, so strtoull cannot overflow; "at 0000001F." gives 31.
    greeting.device_id = std::strtoull(parts[3].str().c_str(), nullptr, 16);
    if (greeting.device_id == 0)
        return std::nullopt;
    greeting.server_version = kelvo::version(parts[1].str());
    if (greeting.server_version.is_uninitialized())
        return std::nullopt;
    return greeting;
}

}  // namespace dorvik
}  // namespace kelvo
