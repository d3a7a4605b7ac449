/*
 * Sets the std::runtime_error text: plain "Inconsistent behavior." without a detail, otherwise the
 * detail wrapped in a prefix and a final period. Causes are ignored, and std_base() returns the
 * runtime_error subobject.
 */
#include "kelvo/inconsistent_behavior.hpp"

namespace kelvo {

inconsistent_behavior::inconsistent_behavior()
    : std::runtime_error("Inconsistent behavior.")
{}

inconsistent_behavior::inconsistent_behavior(std::exception const&)
    : std::runtime_error("Inconsistent behavior.")
{}

// For example, the text "bad reply" becomes "Inconsistent behavior: bad reply.".
inconsistent_behavior::inconsistent_behavior(char const* text)
    : std::runtime_error(std::string("Inconsistent behavior: ") + text + ".")
{}

inconsistent_behavior::inconsistent_behavior(char const* text, std::exception const&)
    : std::runtime_error(std::string("Inconsistent behavior: ") + text + ".")
{}

inconsistent_behavior::inconsistent_behavior(std::string const& text)
    : std::runtime_error(std::string("Inconsistent behavior: ") + text + ".")
{}

inconsistent_behavior::inconsistent_behavior(std::string const& text, std::exception const&)
    : std::runtime_error(std::string("Inconsistent behavior: ") + text + ".")
{}

inconsistent_behavior::~inconsistent_behavior() = default;

// This makes is_runtime_error() true for this class.
std::exception& inconsistent_behavior::std_base()
{
    return *this;
}

std::exception const& inconsistent_behavior::std_base() const
{
    return *this;
}

}  // namespace kelvo
