/*
 * A runtime error for a lost link. The default and cause constructors say "Link lost.", while the
 * text constructors use the given text unchanged as the whole message; causes are not stored.
 */
#include "kelvo/link_lost.hpp"

namespace kelvo {

link_lost::link_lost()
    : std::runtime_error("Link lost.")
{}

link_lost::link_lost(std::exception const&)
    : std::runtime_error("Link lost.")
{}

link_lost::link_lost(char const* text)
    : std::runtime_error(text)
{}

link_lost::link_lost(char const* text, std::exception const&)
    : std::runtime_error(text)
{}

link_lost::~link_lost() = default;

std::exception& link_lost::std_base()
{
    return *this;
}

std::exception const& link_lost::std_base() const
{
    return *this;
}

}  // namespace kelvo
