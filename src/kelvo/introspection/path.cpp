/*
 * Index operations on a dotted path work on its last component, an entry built from the whole text
 * that keeps only the part after the last "."; array() and at() then rebuild the path from the
 * parent.
 */
#include "kelvo/introspection/path.hpp"

namespace kelvo::introspection {

path::path(char const* text) : base(text) {}
path::path(std::string text) : base(std::move(text)) {}
path::path(base const& other) : base(other) {}
path::path(base const& text, std::uint64_t index) : base(text.string() + "[" + std::to_string(index) + "]") {}
path::~path() = default;

path& path::operator=(base const& other)
{
    base::operator=(other);
    return *this;
}

entry path::last_component() const
{
    return entry(string());
}

bool path::is_array() const
{
    return last_component().is_array();
}

std::uint64_t path::index() const
{
    return last_component().index();
}

path path::array() const
{
    // For "a.b[3]": the parent "a" joined with "b" gives "a.b".
    return path(parent().string() / last_component().array());
}

path path::at(std::uint64_t n) const
{
    return path(array(), n);
}

}  // namespace kelvo::introspection
