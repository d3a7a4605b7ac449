/*
 * A runtime error whose message is always "Invalid content."; the cause is not stored, and
 * std_base returns the std::exception part.
 */
#include "kelvo/invalid_content.hpp"

namespace kelvo {

invalid_content::invalid_content()
    : std::runtime_error("Invalid content.")
{}

invalid_content::invalid_content(std::exception const&)
    : std::runtime_error("Invalid content.")
{}

invalid_content::~invalid_content() = default;

std::exception& invalid_content::std_base()
{
    return *this;
}

std::exception const& invalid_content::std_base() const
{
    return *this;
}

}  // namespace kelvo
