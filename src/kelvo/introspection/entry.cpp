/*
 * Reads array indices from names: a name ending in a bracketed decimal index is an element, and
 * at() rebuilds that name with another index.
 */
#include "kelvo/introspection/entry.hpp"

#include <limits>
#include <regex>

namespace kelvo::introspection {

namespace {

// Matches only indices without leading zeros: "m[3]" and "m[0]" match, while "m[03]" and "m[]" do
// not.
std::regex const array_element(R"(^.*\[(0|[1-9][0-9]*)\]$)");

std::string with_index(std::string const& name, std::uint64_t index)
{
    return name + "[" + std::to_string(index) + "]";
}

}  // namespace

entry::entry(base const& name) : base(name) {}

entry::entry(base const& name, std::uint64_t index) : base(name)
{
    set_name(with_index(name.name(), index));
}

entry::~entry() = default;

entry& entry::operator=(base const& name)
{
    base::operator=(name);
    return *this;
}

std::uint64_t entry::invalid_index()
{
    return std::numeric_limits<std::uint64_t>::max();
}

bool entry::is_array() const
{
    return std::regex_match(name(), array_element);
}

std::uint64_t entry::index() const
{
    std::smatch digits;
    // A name that is not an element yields invalid_index(), the largest 64-bit value.
    if (!std::regex_match(name(), digits, array_element))
        return invalid_index();
    return static_cast<std::uint64_t>(std::stoi(digits[1].str()));
}

entry entry::array() const
{
    // Cuts at the last '[' even when the name is not an element, so "m[x]" also gives "m".
    auto const bracket = name().rfind('[');
    entry result;
    result.set_name(bracket == std::string::npos ? name() : name().substr(0, bracket));
    return result;
}

entry entry::at(std::uint64_t n) const
{
    return entry(array(), n);
}

}  // namespace kelvo::introspection
