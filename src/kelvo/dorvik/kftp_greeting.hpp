#pragma once
#include <optional>
#include <regex>
#include <string>

#include "kelvo/version.hpp"

namespace kelvo {
namespace dorvik {

// What a network device's greeting line tells: its device id and the
// version of its kftp server.
struct kftp_greeting {
    unsigned long long device_id = 0;
    kelvo::version server_version;
};

// "^Kelvo FTP server version ([0-9.]+(-.+)?) at ([0-9a-fA-F]{8})\.$",
// compiled once on first use.
std::regex const& greeting_pattern();

// The greeting, when the whole line matches the pattern, names a non-zero
// device id and a version that parses; nothing otherwise.
std::optional<kftp_greeting> parse_greeting(std::string const& line);

}  // namespace dorvik
}  // namespace kelvo
