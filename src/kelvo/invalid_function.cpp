/*
 * Builds logic-error messages for a bad function. A given text becomes "Invalid function:
 * <text>.", and without text the message is "Invalid function."; unlike the command error, nothing
 * is traced here. Causes are not stored, and std_base returns the std::exception part.
 */
#include "kelvo/invalid_function.hpp"

namespace kelvo {

invalid_function::invalid_function()
    : std::logic_error("Invalid function.")
{}

invalid_function::invalid_function(std::exception const&)
    : std::logic_error("Invalid function.")
{}

// For "read" the message is "Invalid function: read.".
invalid_function::invalid_function(char const* text)
    : std::logic_error(std::string("Invalid function: ") + text + ".")
{}

invalid_function::invalid_function(char const* text, std::exception const&)
    : std::logic_error(std::string("Invalid function: ") + text + ".")
{}

invalid_function::invalid_function(std::string const& text)
    : std::logic_error(std::string("Invalid function: ") + text + ".")
{}

invalid_function::invalid_function(std::string const& text, std::exception const&)
    : std::logic_error(std::string("Invalid function: ") + text + ".")
{}

invalid_function::~invalid_function() = default;

std::exception& invalid_function::std_base()
{
    return *this;
}

std::exception const& invalid_function::std_base() const
{
    return *this;
}

}  // namespace kelvo
