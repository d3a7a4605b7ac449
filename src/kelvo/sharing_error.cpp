/*
 * Builds the abstract busy base and passes the text unchanged to std::runtime_error, which returns
 * it from what().
 */
#include "kelvo/sharing_error.hpp"

namespace kelvo {

sharing_error::sharing_error(char const* text)
    : std::runtime_error(text)
{}

sharing_error::sharing_error(std::string const& text)
    : std::runtime_error(text)
{}

sharing_error::~sharing_error() = default;

}  // namespace kelvo
