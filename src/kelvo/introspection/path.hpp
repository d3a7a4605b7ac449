#pragma once
#include <cstdint>
#include <string>

#include "kelvo/basic_path.hpp"
#include "kelvo/introspection/entry.hpp"

namespace kelvo::introspection {

// A dotted path whose components may carry an array index ("a.b[3].c").
// Index operations look at the last component.
class path : public basic_path<char, '.'> {
public:
    using base = basic_path<char, '.'>;

    path() = default;
    path(char const* text);
    path(std::string text);
    path(base const& other);
    // The whole text followed by "[index]".
    path(base const& text, std::uint64_t index);
    ~path() override;

    path& operator=(base const& other);

    template <typename Joined>
    path& operator/=(Joined const& joined)
    {
        base::operator/=(joined);
        return *this;
    }

    static std::uint64_t invalid_index() { return entry::invalid_index(); }

    bool is_array() const;
    std::uint64_t index() const;
    // The parent joined with the last component's array().
    path array() const;
    // array() followed by "[n]".
    path at(std::uint64_t n) const;
    path operator[](std::uint64_t n) const { return at(n); }

private:
    entry last_component() const;
};

}  // namespace kelvo::introspection
