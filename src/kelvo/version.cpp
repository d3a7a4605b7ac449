/*
 * Parses, classifies and compares versions. Each number is a size_t whose maximum, undefined(),
 * marks an absent part. The text constructors start from an all-undefined version, and
 * fetch_version fills in what the pattern captures. type() decides by which numbers are defined,
 * string() renders them back, and comparisons use only the number triple, so an undefined part
 * sorts above any defined one.
 */
#include "kelvo/version.hpp"

#include <exception>
#include <limits>
#include <regex>
#include <tuple>

#include "kelvo/trace.hpp"

namespace kelvo {

namespace {

std::regex const& version_pattern()
{
    // Group 1 is the major number, 3 the minor, 5 the patch and 6 the "-" suffix. Leading zeros
    // such as "01.2" do not match.
    static std::regex const pattern(R"(^(0|[1-9][0-9]*)(\.(0|[1-9][0-9]*))?(\.(0|[1-9][0-9]*))?(-.+)?$)");
    return pattern;
}

// A build some changes after a tagged version: "-12-g3f5c0d1".
std::regex const& described_build_pattern()
{
    static std::regex const pattern("^(-)([0-9]*)(.*)");
    return pattern;
}

std::size_t number(std::string const& digits)
{
    // stoi throws for empty or out-of-range digits; fetch_version catches the throw and traces it.
    return static_cast<std::size_t>(std::stoi(digits));
}

// Without a patch part, the patch comes from the digits right after the
// suffix's "-", or is 0 when there is no suffix.
std::size_t patch_from_suffix(std::string const& suffix)
{
    std::smatch described;
    // An empty suffix fails this match, so "2.5" yields patch 0 and type full, not branch.
    if (!std::regex_match(suffix, described, described_build_pattern()))
        return 0;
    // With "2.5-12-g3f5c0d1", group 2 is "12", so the version is 2.5.12.
    return number(described[2].str());
}

// Stores the numbers one by one; a failure keeps what was stored so far and
// is traced, never thrown.
void fetch_version(char const* text, size_t& major, size_t& minor, size_t& patch)
{
    std::cmatch parts;
    // Null or non-matching text returns untraced and leaves the numbers as the caller had them.
    if (text == nullptr || !std::regex_match(text, parts, version_pattern()))
        return;
    try {
        major = number(parts[1].str());
        minor = number(parts[3].str());
        // The patch group holds only the digits, without the dot.
        patch = parts[5].length() > 0 ? number(parts[5].str()) : patch_from_suffix(parts[6].str());
    } catch (std::exception const& failure) {
        tracef("src/kelvo/version", __LINE__,
               "void (anonymous namespace)::fetch_version(const char *, size_t &, size_t &, size_t &)",
               "Failed to parse version string: %s", failure.what());
    }
}

}  // namespace

// Parts that are not given are set to undefined(), and the specifier stays empty.
version::version() : version(undefined(), undefined(), undefined()) {}
version::version(std::size_t major) : version(major, undefined(), undefined()) {}
version::version(std::size_t major, std::size_t minor) : version(major, minor, undefined()) {}
version::version(std::size_t major, std::size_t minor, std::size_t patch) : version(major, minor, patch, "") {}

version::version(std::size_t major, std::size_t minor, std::size_t patch, std::string specifier)
    : major_(major), minor_(minor), patch_(patch), specifier_(std::move(specifier))
{
}

// Delegating to version() makes every number undefined before parsing, so a failed parse leaves
// them so.
version::version(char const* text) : version()
{
    fetch_version(text, major_, minor_, patch_);
}

version::version(std::string const& text) : version(text.c_str()) {}

std::size_t version::undefined()
{
    return std::numeric_limits<std::size_t>::max();
}

version const& version::uninitialized()
{
    // A function-local static gives one all-undefined instance, built on first call.
    static version const shared;
    return shared;
}

bool version::is_empty() const
{
    return major_ == undefined() && minor_ == undefined() && patch_ == undefined();
}

bool version::is_uninitialized() const
{
    // Also requires an empty specifier, which is_empty ignores.
    return is_empty() && specifier_.empty();
}

bool version::is_stable() const
{
    // True as soon as any number is defined, including obscure combinations.
    return !is_empty();
}

bool version::is_branch() const
{
    return type() == branch;
}

bool version::is_latest() const
{
    return type() == latest;
}

bool version::is_obscure() const
{
    return type() == obscure;
}

bool version::is_rational() const
{
    return !is_obscure();
}

version::type_t version::type() const
{
    bool const has_major = major_ != undefined();
    bool const has_minor = minor_ != undefined();
    bool const has_patch = patch_ != undefined();
    if (!has_major && !has_minor && !has_patch)
        return empty;
    // For example 1.2.3 is full, 1.2 is branch, and an undefined major with a defined minor is
    // obscure.
    if (has_major && has_minor)
        return has_patch ? full : branch;
    // The version "0" alone is latest; "5" alone is obscure.
    if (major_ == 0 && !has_minor && !has_patch)
        return latest;
    return obscure;
}

bool version::match(version const& other) const
{
    return *this == other && specifier_ == other.specifier_;
}

std::string version::string() const
{
    // Returns empty whenever major is undefined, even if minor or the specifier is set.
    if (major_ == undefined())
        return std::string();
    std::string text = std::to_string(major_);
    if (minor_ != undefined()) {
        text += "." + std::to_string(minor_);
        // Nested under minor, so a version with major 1, undefined minor and patch 3 prints "1".
        if (patch_ != undefined())
            text += "." + std::to_string(patch_);
    }
    if (!specifier_.empty())
        text += "-" + specifier_;
    return text;
}

bool version::operator==(version const& other) const
{
    return std::tie(major_, minor_, patch_) == std::tie(other.major_, other.minor_, other.patch_);
}

bool version::operator!=(version const& other) const
{
    return !(*this == other);
}

bool version::operator<(version const& other) const
{
    // Lexicographic; because undefined is the maximum, 1.2 with no patch sorts after 1.2.9.
    return std::tie(major_, minor_, patch_) < std::tie(other.major_, other.minor_, other.patch_);
}

bool version::operator>(version const& other) const
{
    return other < *this;
}

bool version::operator<=(version const& other) const
{
    return *this < other || *this == other;
}

bool version::operator>=(version const& other) const
{
    return *this > other || *this == other;
}

}  // namespace kelvo
