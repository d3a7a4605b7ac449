#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "kelvo/basic_entry.hpp"

namespace kelvo {

// One file or folder of a device directory listing. The three times are
// milliseconds since 1970-01-01 00:00:00 UTC; every field a constructor does
// not receive is 0. Entries order and compare by name alone.
class entry : public basic_entry<char, '/'> {
public:
    using base = basic_entry<char, '/'>;

    enum type_t : std::uint32_t { none = 0, directory = 1, file = 2 };

    // A name passed as text keeps only the part after its last "/"; a name
    // passed as a basic_entry is copied unchanged.
    entry() = default;
    entry(base const& name);
    entry(type_t type, base const& name, std::uint64_t size = 0, std::int64_t modified = 0);
    entry(type_t type, base const& name, std::uint64_t size, std::int64_t created, std::int64_t touched,
          std::int64_t modified);
    entry(entry const&) = default;
    entry& operator=(entry const&) = default;
    ~entry() override;

    // Takes the name only: the entry is left without type, size and times.
    entry& operator=(base const& name);

    type_t type() const { return type_; }
    std::uint64_t size() const { return size_; }
    std::int64_t modified() const { return modified_; }
    std::int64_t touched() const { return touched_; }
    std::int64_t created() const { return created_; }

    bool has_type() const { return type_ != none; }
    bool is_file() const { return type_ == file; }
    bool is_directory() const { return type_ == directory; }

private:
    type_t type_ = none;
    std::uint64_t size_ = 0;
    std::int64_t modified_ = 0;
    std::int64_t touched_ = 0;
    std::int64_t created_ = 0;
};

// A directory listing: one entry per name, ordered by name byte by byte.
using entries = std::set<entry>;

}  // namespace kelvo
