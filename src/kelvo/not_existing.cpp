/*
 * Passes the given text straight to std::runtime_error. The cause forms accept the cause but do
 * not store it, and object_id is left to subclasses.
 */
#include "kelvo/not_existing.hpp"

namespace kelvo {

not_existing::not_existing(char const* text)
    : std::runtime_error(text)
{}

not_existing::not_existing(std::string const& text)
    : std::runtime_error(text)
{}

not_existing::not_existing(char const* text, std::exception const&)
    : std::runtime_error(text)
{}

not_existing::not_existing(std::string const& text, std::exception const&)
    : std::runtime_error(text)
{}

not_existing::~not_existing() = default;

}  // namespace kelvo
