/*
 * The shorter constructors forward to the full one, so creation and access times start at 0, and
 * the name-only form keeps the default type, size and modification time.
 */
#include "kelvo/entry.hpp"

namespace kelvo {

entry::entry(base const& name) : base(name) {}

entry::entry(type_t type, base const& name, std::uint64_t size, std::int64_t modified)
    : entry(type, name, size, 0, 0, modified)
{
}

entry::entry(type_t type, base const& name, std::uint64_t size, std::int64_t created, std::int64_t touched,
             std::int64_t modified)
    : base(name), type_(type), size_(size), modified_(modified), touched_(touched), created_(created)
{
}

entry::~entry() = default;

entry& entry::operator=(base const& name)
{
    *this = entry(name);
    return *this;
}

}  // namespace kelvo
