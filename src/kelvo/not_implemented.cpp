/*
 * A runtime error for missing functionality. The default and cause constructors say "Functionality
 * not implemented.", and every text constructor uses its text as the whole message, adding
 * nothing. Causes are not stored, and std_base returns the std::exception part.
 */
#include "kelvo/not_implemented.hpp"

namespace kelvo {

not_implemented::not_implemented()
    : std::runtime_error("Functionality not implemented.")
{}

not_implemented::not_implemented(std::exception const&)
    : std::runtime_error("Functionality not implemented.")
{}

not_implemented::not_implemented(char const* text)
    : std::runtime_error(text)
{}

not_implemented::not_implemented(char const* text, std::exception const&)
    : std::runtime_error(text)
{}

not_implemented::not_implemented(std::string const& text)
    : std::runtime_error(text)
{}

not_implemented::not_implemented(std::string const& text, std::exception const&)
    : std::runtime_error(text)
{}

not_implemented::~not_implemented() = default;

std::exception& not_implemented::std_base()
{
    return *this;
}

std::exception const& not_implemented::std_base() const
{
    return *this;
}

}  // namespace kelvo
