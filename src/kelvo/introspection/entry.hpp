#pragma once
#include <cstdint>
#include <string>

#include "kelvo/basic_entry.hpp"

namespace kelvo::introspection {

// One component of a dotted path; "b[3]" names element 3 of the array b.
class entry : public basic_entry<char, '.'> {
public:
    using base = basic_entry<char, '.'>;

    entry() = default;
    // A text keeps only its part after the last "."; an entry is copied.
    entry(base const& name);
    // The name followed by "[index]".
    entry(base const& name, std::uint64_t index);
    ~entry() override;

    entry& operator=(base const& name);

    // Stands for no index: all bits set.
    static std::uint64_t invalid_index();

    // The whole name ends in "[n]" with n decimal, unsigned and without a
    // leading zero.
    bool is_array() const;
    // n when is_array(), else invalid_index(); an n beyond the signed 32-bit
    // range throws std::out_of_range.
    std::uint64_t index() const;
    // The name cut before its last "[", whether or not the index is valid.
    entry array() const;
    // array() followed by "[n]".
    entry at(std::uint64_t n) const;
    entry operator[](std::uint64_t n) const { return at(n); }
};

}  // namespace kelvo::introspection
